// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "ListPortsText.h"
#include "ParameterListText.h"
#include "MidiService.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns the program's arguments into one Action, then carries it out and gives an exit status. The
// constructor declares the options to the parser and passes the arguments to decide(), which
// checks them and stores the action, with the refusal text or the test note where there is one.
// answer() later acts on what was stored: it hands a sound to runSoundCommand() and writes the
// other answers through print(). Without arguments the parser stays unused, so the accessors that
// would ask it look at parsed_ first.
const char* const HelpOption = "help";
const char* const VersionOption = "version";
const char* const MidiOption = "midi";
const char* const ListPortsOption = "list-ports";
const char* const ListParametersOption = "list-parameters";
const char* const ReceiverOption = "receiver";
const char* const NoteOption = "note";
const char* const SetOption = "set";
const char* const SendOption = "send";
const char* const PortOption = "port";
const char* const PlatformOption = "platform";

// The options that QGuiApplication, QApplication and Qt's X11 platform take from the command
// line (see QGuiApplication's and QApplication's constructors). Accepted here so that they
// reach QApplication, and kept out of the help, which lists the program's own.
const char* const QtOptionsWithValue[] = {PlatformOption, "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "geometry", "qwindowtitle", "title",
                                          "qwindowicon", "icon", "session", "style", "stylesheet",
                                          "display", "name", "visual", "qmljsdebugger"};
const char* const QtSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "testability"};

// Decodes argv in the locale's encoding, the one print() encodes to on the way out.
QStringList argumentList(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// False when `text` could not be written whole, with errno telling why.
bool print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    // Cleared so that a reason left by an earlier call is not reported for this write.
    errno = 0;
    // The flush is part of the test: fwrite may only fill the stream's buffer, and a full disk
    // then shows up when the buffer is written out.
    return std::fwrite(bytes.constData(), 1, bytes.size(), stream) == std::size_t(bytes.size())
           && std::fflush(stream) == 0;
}

} // namespace

// The name is what follows the last slash: /usr/bin/vantrel gives vantrel, and a name without a
// slash stays whole.
CommandLine::CommandLine(const QStringList& arguments)
    : program_(arguments.isEmpty() ? QString("vantrel") : arguments.first().section('/', -1))
{
    // Without arguments there is nothing to read and the window opens: the parser is not even set
    // up, which spares start-up its code where pages of files come in slowly.
    if (arguments.size() <= 1)
        return;
    // Set before decide() runs, since decide() calls midiService() and receiver(), which answer as
    // if nothing was given while this is false. A valid --receiver would then be refused as
    // unknown.
    parsed_ = true;
    // Qt's options are single-dash words (-platform); the program's own also take two dashes.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.setApplicationDescription(VANTREL_SUMMARY ".\nWithout options, Vantrel opens its window.");
    parser_.addOption({{"h", HelpOption}, "Show this help and exit."});
    parser_.addOption({{"v", VersionOption}, "Show the version and exit."});
    parser_.addOption({MidiOption,
                       "Use this MIDI service: alsa or jack. Without it, VANTREL_MIDI may name one; "
                       "otherwise the ALSA sequencer, or else a running JACK server.",
                       "service"});
    parser_.addOption({ListPortsOption,
                       "Print the MIDI service and the Out and In port lists as the window fills "
                       "them, numbered as the settings file keeps them, and exit."});
    parser_.addOption({ListParametersOption,
                       "Print the parameters, their numbers and their ranges, with --receiver also in the "
                       "receiver's units, and exit."});
    parser_.addOption({ReceiverOption,
                       "The receiver whose units --set, --send and --list-parameters take and show: emux (a "
                       "sound card), fluidsynth, spessasynth or raw. Without it, --set and --send take units "
                       "as the receiver chosen for the port in the window.",
                       "receiver"});
    parser_.addOption({SetOption,
                       "Send this value with the NRPN init of its channel, without a window, and exit; "
                       "repeat it for more. CHANNEL 1 to 16, PARAMETER 0 to 26 as the window lists them, "
                       "VALUE within the parameter's range.",
                       "channel:parameter=value"});
    parser_.addOption({SendOption,
                       "Send the sound in this sound file (- for standard input) as --set sends its "
                       "values, and exit. --set values go after the file's.",
                       "file"});
    parser_.addOption({NoteOption,
                       "Play a test note after the sound, if any: its Note On, then its Note Off MS later "
                       "(velocity 100 and 1000 ms unless given), even when interrupted; and exit.",
                       "channel:key[:velocity[:ms]]"});
    parser_.addOption({PortOption,
                       "Send to this output port, named or identified as --list-ports shows it. "
                       "Without it, to the port the window would open.",
                       "port"});
    // Declared with a value name so that in `-platform offscreen` the second word is taken as the
    // value. As a switch it would leave `offscreen` as a positional argument, which decide()
    // refuses.
    for (const char* name : QtOptionsWithValue) {
        QCommandLineOption option(name, {}, "value");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }
    for (const char* name : QtSwitches) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }

    // Comes after every addOption(), because parse() fails on an option it has not been told of.
    decide(arguments);
}

CommandLine::CommandLine(int argc, const char* const* argv) : CommandLine(argumentList(argc, argv)) {}

// The first fault found is the one reported, as each refusal returns at once. --help and --version
// come before the checks on values and combinations, so `--help --port x` shows the help, but an
// option the parser does not know is refused even beside --help.
void CommandLine::decide(const QStringList& arguments)
{
    if (!parser_.parse(arguments))
        return refuse(parser_.errorText());
    if (parser_.isSet(HelpOption)) {
        action_ = Action::ShowHelp;
        return;
    }
    if (parser_.isSet(VersionOption)) {
        action_ = Action::ShowVersion;
        return;
    }
    if (!parser_.positionalArguments().isEmpty())
        return refuse(QString("Unexpected argument '%1'.").arg(parser_.positionalArguments().first()));
    if (parser_.isSet(MidiOption) && !isMidiServiceName(midiService()))
        return refuse(QString("Unknown MIDI service '%1' after --midi: use alsa or jack.")
                          .arg(parser_.value(MidiOption)));
    const bool sending = parser_.isSet(SetOption) || parser_.isSet(SendOption) || parser_.isSet(NoteOption);
    // In a SoundCommand an empty file name means that no file was given, so `--send ""` has to be
    // caught here or it would pass unnoticed.
    if (parser_.isSet(SendOption) && parser_.value(SendOption).isEmpty())
        return refuse("--send needs a file's name (- for standard input).");
    // An empty port likewise stands for the remembered port, and the sound would go there instead.
    if (parser_.isSet(PortOption) && parser_.value(PortOption).isEmpty())
        return refuse("--port needs a port's name or identity, as --list-ports shows them.");
    // Counted with values(), because value() gives only the last of several.
    if (parser_.values(NoteOption).size() > 1)
        return refuse("Only one --note is taken: one test note at a time.");
    // `1:60` becomes channel 1, key 60, velocity 100 and 1000 ms. `1:128` leaves no note, and the
    // refusal reads "--note 1:128: the key 128 is outside 0 to 127."
    if (parser_.isSet(NoteOption)) {
        QString fault;
        note_ = parseNote(parser_.value(NoteOption), fault);
        if (!note_)
            return refuse(QString("--note %1: %2.").arg(parser_.value(NoteOption), fault));
    }
    if (parser_.values(SendOption).size() > 1)
        return refuse("Only one --send is taken: one sound file at a time.");
    if (parser_.isSet(PortOption) && !sending)
        return refuse("--port chooses the port of --set, --send and --note, and goes only with them.");
    if (sending && parser_.isSet(ListPortsOption))
        return refuse("--list-ports does not go with --set or --send.");
    const bool listingParameters = parser_.isSet(ListParametersOption);
    if (listingParameters && (sending || parser_.isSet(ListPortsOption)))
        return refuse("--list-parameters goes alone, or with --receiver.");
    if (parser_.isSet(ReceiverOption) && !sending && !listingParameters)
        return refuse("--receiver goes only with --set, --send and --list-parameters.");
    // receiver() gives none both for an absent option and for an unknown name; isSet() tells them
    // apart. Past this check, none means that --receiver was not given.
    if (parser_.isSet(ReceiverOption) && !receiver())
        return refuse(QString("Unknown receiver '%1' after --receiver: use emux, fluidsynth, spessasynth or raw.")
                          .arg(parser_.value(ReceiverOption)));
    // The refusals above leave at most one of these three true, so their order does not matter.
    // When none is, as with `--midi jack` alone, the action stays OpenWindow.
    if (sending)
        action_ = Action::SendSound;
    else if (parser_.isSet(ListPortsOption))
        action_ = Action::ListPorts;
    else if (listingParameters)
        action_ = Action::ListParameters;
}

void CommandLine::refuse(const QString& what)
{
    action_ = Action::Refuse;
    // Both texts go into one arg() call, which fills each place once: a "%1" or "%2" typed by the
    // user and quoted in `what` is left as it is.
    refusal_ = QString("%1: %2\nTry '%1 --help' for more information.\n").arg(program_, what);
}

std::string CommandLine::midiService() const
{
    // The parser is asked only once it has parsed; before that it knows no such option and Qt
    // would print a warning.
    return parsed_ ? parser_.value(MidiOption).toStdString() : std::string();
}

std::optional<nrpn::Receiver> CommandLine::receiver() const
{
    return parsed_ && parser_.isSet(ReceiverOption) ? nrpn::receiverNamed(parser_.value(ReceiverOption).toStdString())
                                                   : std::nullopt;
}

bool CommandLine::platformChosen() const
{
    // Tells of the command line alone: QT_QPA_PLATFORM in the environment does not count.
    return parsed_ && parser_.isSet(PlatformOption);
}

SoundCommand CommandLine::soundCommand() const
{
    if (!parsed_)
        return {program_, {}, {}, {}, {}, {}, {}};
    // The members are filled by position. The file and the port are both strings, so swapping them
    // would still compile and would send to a port named after the file.
    return {program_,      parser_.value(SendOption), parser_.values(SetOption), parser_.value(PortOption),
            midiService(), receiver(),                 note_};
}

QString CommandLine::helpText() const
{
    // The parser leaves Qt's options out of its text, as they are hidden, so a line about them is
    // added here.
    return parser_.helpText()
           + "\nQt's window options, such as -platform and -style, also apply.\n"
             "The manual page vantrel(1) tells more.\n";
}

int CommandLine::printAnswer(const QString& text) const
{
    if (print(stdout, text))
        return 0;
    // The message is put together before print() starts and clears errno, so it still holds the
    // reason standard output failed. Whether this second write succeeds is not looked at: there is
    // nowhere left to report it.
    print(stderr, program_ + ": cannot write to standard output: " + std::strerror(errno) + '\n');
    return exit_status::Failure;
}

int CommandLine::answer() const
{
    // A reader that has gone (`vantrel --help | true`) is an answer that could not be written:
    // said, with its status, rather than the program killed by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    switch (action_) {
    case Action::ShowHelp:
        return printAnswer(helpText());
    case Action::ShowVersion:
        return printAnswer(QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() + '\n');
    case Action::ListPorts:
        try {
            const std::unique_ptr<MidiService> service =
                openSystemMidiService(QCoreApplication::applicationName().toStdString(), midiService());
            // Without a MIDI service the listing is still printed, with the reason in it, and the
            // status is then NoMidiService. A failed write takes precedence and gives Failure.
            const int status = printAnswer(portListing(*service));
            return status == 0 && !service->available() ? exit_status::NoMidiService : status;
        } catch (const MidiError& e) {
            print(stderr, program_ + ": " + visibleOnTerminal(e.what()) + '\n');
            return exit_status::Failure;
        }
    case Action::ListParameters:
        return printAnswer(parameterListing(receiver()));
    case Action::SendSound:
        // Needs no try of its own, as runSoundCommand() turns a MidiError into a status itself. It
        // opens the settings store only when no --port is given or when values in units come
        // without a receiver.
        return runSoundCommand(soundCommand(), settings::userStore());
    case Action::Refuse:
        print(stderr, refusal_);
        return exit_status::UsageError;
    case Action::OpenWindow:
        break;
    }
    return 0;
}

void occupyClosedStandardStreams()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // F_GETFD only queries the descriptor; EBADF means that it is not open.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number, which is `fd`: those below it are taken by now.
            const int standIn = ::open("/dev/null", O_RDONLY);
            if (standIn != fd && standIn >= 0)
                ::close(standIn);
        }
    }
}
