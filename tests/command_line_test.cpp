// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: what each one asks for, the answers of the built program run with no
// display, and --list-ports printing the lists exactly as the window fills them.

#include "CommandLine.h"
#include "ControlerInfo.h"
#include "ListPortsText.h"
#include "PanelFixture.h"
#include "PortListItems.h"

#include <QProcess>

Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// The window's two lists as --list-ports numbers them.
QString listsOf(const Panel& panel)
{
    QString text;
    const auto list = [&](const char* title, const QComboBox* items) {
        text += QString(title) + ":\n";
        for (int i = 0; i < items->count(); ++i)
            text += QString("%1  %2\n").arg(i, 3).arg(items->itemText(i));
    };
    list("Out", panel.outputs());
    list("In", panel.inputs());
    return text;
}

// What the built program answered, run with no display and with VANTREL_MIDI naming no service.
struct Answer {
    int status = -1;
    QString output;
    QString errors;
};

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    environment.insert("VANTREL_MIDI", "nothing");
    return environment;
}

// Standard output a pipe whose reader has gone, as in `vantrel --help | true`.
const char* const ClosedPipe = "| (gone)";

// `redirection` is a shell's, for standard output: ">/dev/full", ">&-", or ClosedPipe. `environment` adds
// variables ("NAME=value") to the display-less one.
Answer runWithoutDisplay(const QStringList& arguments, const QString& redirection = {},
                         const QStringList& environment = {})
{
    QProcess program;
    QProcessEnvironment variables = withoutDisplay();
    for (const QString& variable : environment)
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    program.setProcessEnvironment(variables);
    if (redirection.isEmpty())
        program.start(VANTREL_PROGRAM, arguments);
    else if (redirection == ClosedPipe) // a reader that has exited before the program starts
        program.start("bash", QStringList{"-c",
                                          "coproc reader { exec true; }; exec 5>&\"${reader[1]}\"; "
                                          "wait \"$reader_PID\"; exec \"$0\" \"$@\" >&5",
                                          VANTREL_PROGRAM} + arguments);
    else
        program.start("sh", QStringList{"-c", "exec \"$0\" \"$@\" " + redirection, VANTREL_PROGRAM} + arguments);
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return {};
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void readsWhatIsAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("midi");
        QTest::addColumn<bool>("platform");
        QTest::addColumn<QString>("complaint"); // the first line on standard error
        using A = CommandLine::Action;
        QTest::newRow("nothing") << QStringList{} << A::OpenWindow << "" << false << "";
        QTest::newRow("--help") << QStringList{"--help"} << A::ShowHelp << "" << false << "";
        QTest::newRow("-h") << QStringList{"-h"} << A::ShowHelp << "" << false << "";
        QTest::newRow("--version") << QStringList{"--version"} << A::ShowVersion << "" << false << "";
        QTest::newRow("-v") << QStringList{"-v"} << A::ShowVersion << "" << false << "";
        QTest::newRow("help before a listing") << QStringList{"--list-ports", "-h"} << A::ShowHelp << "" << false << "";
        QTest::newRow("--list-ports") << QStringList{"--list-ports"} << A::ListPorts << "" << false << "";
        QTest::newRow("--midi jack") << QStringList{"--midi", "jack"} << A::OpenWindow << "jack" << false << "";
        QTest::newRow("--midi=alsa --list-ports")
            << QStringList{"--midi=alsa", "--list-ports"} << A::ListPorts << "alsa" << false << "";
        QTest::newRow("Qt's options")
            << QStringList{"-platform", "offscreen", "-style=fusion", "-reverse", "--midi", "jack", "-qwindowtitle", "x"}
            << A::OpenWindow << "jack" << true << "";
        QTest::newRow("unknown option") << QStringList{"--foo"} << A::Refuse << "" << false
                                        << "vantrel: Unknown option 'foo'.";
        QTest::newRow("unknown short option") << QStringList{"-x"} << A::Refuse << "" << false
                                              << "vantrel: Unknown option 'x'.";
        QTest::newRow("unknown option beside --help")
            << QStringList{"--help", "--foo"} << A::Refuse << "" << false << "vantrel: Unknown option 'foo'.";
        QTest::newRow("unknown service") << QStringList{"--midi", "oss"} << A::Refuse << "" << false
                                         << "vantrel: Unknown MIDI service 'oss' after --midi: use alsa or jack.";
        QTest::newRow("service in capitals") << QStringList{"--midi=JACK"} << A::Refuse << "" << false
                                             << "vantrel: Unknown MIDI service 'JACK' after --midi: use alsa or jack.";
        QTest::newRow("no service") << QStringList{"--midi"} << A::Refuse << "" << false
                                    << "vantrel: Missing value after '--midi'.";
        QTest::newRow("a value for a switch") << QStringList{"--list-ports=all"} << A::Refuse << "" << false
                                              << "vantrel: Unexpected value after '--list-ports'.";
        QTest::newRow("an argument") << QStringList{"song.mid"} << A::Refuse << "" << false
                                     << "vantrel: Unexpected argument 'song.mid'.";
        QTest::newRow("--set") << QStringList{"--set", "1:21=64"} << A::SendSound << "" << false << "";
        QTest::newRow("--send - --port --midi")
            << QStringList{"--send", "-", "--port", "synth:in", "--midi", "jack"} << A::SendSound << "jack" << false << "";
        QTest::newRow("--port alone") << QStringList{"--port", "synth:in"} << A::Refuse << "" << false
                                      << "vantrel: --port chooses the port of --set, --send and --note, and goes only with them.";
        QTest::newRow("two files") << QStringList{"--send", "a.txt", "--send", "b.txt"} << A::Refuse << "" << false
                                   << "vantrel: Only one --send is taken: one sound file at a time.";
        QTest::newRow("--set and --list-ports")
            << QStringList{"--set", "1:21=64", "--list-ports"} << A::Refuse << "" << false
            << "vantrel: --list-ports does not go with --set or --send.";
        QTest::newRow("--set without a value") << QStringList{"--set"} << A::Refuse << "" << false
                                               << "vantrel: Missing value after '--set'.";
        QTest::newRow("--list-parameters --receiver")
            << QStringList{"--list-parameters", "--receiver", "spessasynth"} << A::ListParameters << "" << false << "";
        QTest::newRow("--set --receiver") << QStringList{"--set", "1:21=2kHz", "--receiver=emux"} << A::SendSound << ""
                                          << false << "";
        QTest::newRow("an unknown receiver")
            << QStringList{"--list-parameters", "--receiver", "sb16"} << A::Refuse << "" << false
            << "vantrel: Unknown receiver 'sb16' after --receiver: use emux, fluidsynth, spessasynth or raw.";
        QTest::newRow("--receiver alone") << QStringList{"--receiver", "emux"} << A::Refuse << "" << false
                                          << "vantrel: --receiver goes only with --set, --send and --list-parameters.";
        QTest::newRow("--note") << QStringList{"--note", "10:36:127:250"} << A::SendSound << "" << false << "";
        QTest::newRow("--note, key alone") << QStringList{"--note=1:60"} << A::SendSound << "" << false << "";
        QTest::newRow("--note, channel 0") << QStringList{"--note", "0:60"} << A::Refuse << "" << false
                                           << "vantrel: --note 0:60: the channel 0 is outside 1 to 16.";
        QTest::newRow("--note, key 128") << QStringList{"--note", "1:128"} << A::Refuse << "" << false
                                         << "vantrel: --note 1:128: the key 128 is outside 0 to 127.";
        QTest::newRow("--note, a fraction of a ms") << QStringList{"--note", "1:60:100:2.5"} << A::Refuse << "" << false
                                                    << "vantrel: --note 1:60:100:2.5: the length in ms \"2.5\" is not a whole number.";
        QTest::newRow("--note, over a minute") << QStringList{"--note", "1:60:100:60001"} << A::Refuse << "" << false
                                               << "vantrel: --note 1:60:100:60001: the length in ms 60001 is outside 0 to 60000.";
        QTest::newRow("--note, no key") << QStringList{"--note", "1"} << A::Refuse << "" << false
                                        << "vantrel: --note 1: expected CHANNEL:KEY[:VELOCITY[:MS]].";
        QTest::newRow("an empty file name") << QStringList{"--send="} << A::Refuse << "" << false
                                            << "vantrel: --send needs a file's name (- for standard input).";
        QTest::newRow("an empty port") << QStringList{"--set", "1:21=64", "--port", ""} << A::Refuse << "" << false
                                       << "vantrel: --port needs a port's name or identity, as --list-ports shows them.";
        QTest::newRow("--list-parameters and --set")
            << QStringList{"--list-parameters", "--set", "1:21=64"} << A::Refuse << "" << false
            << "vantrel: --list-parameters goes alone, or with --receiver.";
    }
    void readsWhatIsAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, midi);
        QFETCH(bool, platform);
        QFETCH(QString, complaint);
        const CommandLine command(QStringList{"/usr/bin/vantrel"} + arguments);
        QCOMPARE(command.action(), action);
        if (action == CommandLine::Action::Refuse) {
            QCOMPARE(command.refusal(), complaint + "\nTry 'vantrel --help' for more information.\n");
            return;
        }
        QCOMPARE(QString::fromStdString(command.midiService()), midi);
        QCOMPARE(command.platformChosen(), platform);
        QVERIFY(command.refusal().isEmpty());
    }

    void readsTheSoundCommand()
    {
        const SoundCommand command =
            CommandLine({"vantrel", "--set", "1:21=64", "--port=synth:in", "--send", "-", "--set", "2:0=1"})
                .soundCommand();
        QCOMPARE(command.file, QString("-"));
        QCOMPARE(command.values, (QStringList{"1:21=64", "2:0=1"}));
        QCOMPARE(command.port, QString("synth:in"));
        QCOMPARE(command.program, QString("vantrel"));
    }

    // The built program, with no display at all.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Vantrel " VANTREL_VERSION "\n" << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "Vantrel " VANTREL_VERSION "\n" << "";
        QTest::newRow("--foo") << QStringList{"--foo"} << 2 << ""
                               << "vantrel: Unknown option 'foo'.\nTry 'vantrel --help' for more information.\n";
        QTest::newRow("--set out of range") << QStringList{"--set", "1:16=8192"} << 5 << ""
                                            << "vantrel: --set 1:16=8192: value 8192 is outside -8192 to 8191 for parameter 16\n";
        QTest::newRow("--send a folder") << QStringList{"--send", "."} << 5 << "" << ".: is a folder, not a sound file\n";
        QTest::newRow("--set without a service")
            << QStringList{"--set", "1:21=64"} << 3 << ""
            << "vantrel: Unknown MIDI service \"nothing\" in VANTREL_MIDI. Use alsa or jack, then start Vantrel again.\n";
        QTest::newRow("--set in units without a receiver")
            << QStringList{"--set", "1:21=2kHz"} << 5 << ""
            << "vantrel: --set 1:21=2kHz: a value in units needs its receiver: name it with --receiver (emux, "
               "fluidsynth or spessasynth)\n";
        QTest::newRow("--set in units of the wrong kind")
            << QStringList{"--set", "1:11=2 kHz", "--receiver", "fluidsynth"} << 5 << ""
            << "vantrel: --set 1:11=2 kHz: parameter 11: expected a time, such as 0 ms\n";
        QTest::newRow("--set in units, read; then no service")
            << QStringList{"--set", "1:21=2 kHz", "--receiver", "fluidsynth"} << 3 << ""
            << "vantrel: Unknown MIDI service \"nothing\" in VANTREL_MIDI. Use alsa or jack, then start Vantrel again.\n";
        QTest::newRow("--midi oss") << QStringList{"--midi", "oss"} << 2 << ""
                                    << "vantrel: Unknown MIDI service 'oss' after --midi: use alsa or jack.\n"
                                       "Try 'vantrel --help' for more information.\n";
    }
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        const Answer answer = runWithoutDisplay(arguments);
        QCOMPARE(answer.errors, errors);
        QCOMPARE(answer.output, output);
        QCOMPARE(answer.status, status);
    }

    // An answer that reaches no one is no answer: the exit status says so, and standard error why.
    void answersThatCannotBeWrittenFail_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<QString>("errors");
        const QString full = "vantrel: cannot write to standard output: No space left on device\n";
        const QString closed = "vantrel: cannot write to standard output: Bad file descriptor\n";
        const QString gone = "vantrel: cannot write to standard output: Broken pipe\n";
        for (const char* option : {"--help", "--version", "--list-ports", "--list-parameters"}) {
            QTest::addRow("%s >/dev/full", option) << option << ">/dev/full" << full;
            QTest::addRow("%s >&-", option) << option << ">&-" << closed;
            QTest::addRow("%s | (gone)", option) << option << ClosedPipe << gone;
        }
    }
    void answersThatCannotBeWrittenFail()
    {
        QFETCH(QString, option);
        QFETCH(QString, redirection);
        QFETCH(QString, errors);
        const Answer answer = runWithoutDisplay({option}, redirection);
        QCOMPARE(answer.errors, errors);
        QCOMPARE(answer.status, 1);
    }

    // VANTREL_MIDI names no service: no ports, the service's reason, and a status that says so.
    void listsNoServiceWithTheReason()
    {
        const Answer answer = runWithoutDisplay({"--list-ports"});
        QCOMPARE(answer.status, int(exit_status::NoMidiService));
        const QStringList lines = answer.output.split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QString("MIDI service: none"));
        QVERIFY2(lines[1].startsWith("  ") && lines[1].contains("\"nothing\"") && lines[1].contains("VANTREL_MIDI"),
                 qPrintable(lines[1]));
        QCOMPARE(lines.mid(2), (QStringList{"Out:", "In:", "  0  None", ""}));
    }

    // One line a parameter, its raw range, and its range in the receiver's units when one is named.
    void listsTheParameters_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("filterLine");
        QTest::newRow("raw") << QStringList{"--list-parameters"} << "Parameters:"
                             << " 21  Initial filter                        0 to 127";
        QTest::newRow("FluidSynth") << QStringList{"--list-parameters", "--receiver", "fluidsynth"}
                                    << "Parameters, and their ranges as FluidSynth (2.4.5 and later) applies them:"
                                    << " 21  Initial filter                        0 to 127     110 Hz to 8.34 kHz";
        QTest::newRow("SpessaSynth") << QStringList{"--list-parameters", "--receiver", "spessasynth"}
                                     << "Parameters, and their ranges as SpessaSynth applies them:"
                                     << " 21  Initial filter                        0 to 127     100 Hz to 7.58 kHz";
    }
    void listsTheParameters()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, heading);
        QFETCH(QString, filterLine);
        const Answer answer = runWithoutDisplay(arguments);
        QCOMPARE(answer.status, 0);
        const QStringList lines = answer.output.split('\n');
        QCOMPARE(lines.size(), 1 + ControlerCount + 1);
        QCOMPARE(lines.front(), heading);
        QCOMPARE(lines[1 + 21], filterLine);
        QVERIFY(lines.back().isEmpty());
    }

    void helpListsTheOptions()
    {
        const Answer answer = runWithoutDisplay({"--help"});
        QCOMPARE(answer.status, 0);
        QCOMPARE(answer.errors, QString());
        const QString& help = answer.output;
        QVERIFY2(help.startsWith("Usage: " VANTREL_PROGRAM " [options]\n"), qPrintable(help));
        for (const char* option : {"-h, --help", "-v, --version", "--midi <service>", "--list-ports",
                                   "--set <channel:parameter=value>", "--send <file>", "--port <port>"})
            QVERIFY2(help.contains(QString("\n  ") + option + ' '), option);
        QVERIFY(!help.contains("-platform <")); // Qt's options are Qt's to document
    }

    // A window system that cannot be reached ends the program with one line saying what failed
    // and status 1: no abort, no core dump, no page of Qt's advice.
    void noWindowSystemIsOneLine_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("names"); // what the line must name
        const QString cannot = "vantrel: the window cannot be opened: ";
        QTest::newRow("DISPLAY empty") << QStringList{"DISPLAY="} << QStringList{}
                                       << "Vantrel needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY";
        QTest::newRow("no X server") << QStringList{"DISPLAY=:999"} << QStringList{} << cannot + "could not connect to display :999";
        QTest::newRow("bogus Wayland") << QStringList{"WAYLAND_DISPLAY=bogus"} << QStringList{} << cannot;
        QTest::newRow("QT_QPA_PLATFORM=junk") << QStringList{"QT_QPA_PLATFORM=junk"} << QStringList{}
                                             << cannot + "Could not find the Qt platform plugin \"junk\"";
        QTest::newRow("-platform junk") << QStringList{} << QStringList{"-platform", "junk"}
                                        << cannot + "Could not find the Qt platform plugin \"junk\"";
    }
    void noWindowSystemIsOneLine()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QString, names);
        const Answer answer = runWithoutDisplay(arguments, {}, environment);
        QCOMPARE(answer.status, 1);
        QVERIFY2(answer.errors.startsWith(names), qPrintable(answer.errors));
        QVERIFY2(answer.errors.count('\n') == 1 && answer.errors.endsWith('\n'), qPrintable(answer.errors));
        QCOMPARE(answer.output, QString());
    }

    // Qt's own options reach QApplication, which acts on them: here it looks for the platform
    // plugin asked for, with no display needed.
    void qtOptionsReachTheWindow()
    {
        QProcess program;
        program.setProcessEnvironment(withoutDisplay());
        program.start(VANTREL_PROGRAM, {"-platform", "nosuchplatform", "-style", "fusion"});
        QVERIFY(program.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(errors.contains("Could not find the Qt platform plugin \"nosuchplatform\""), qPrintable(errors));
    }

    void listsPortsAsTheWindowDoes()
    {
        Panel panel({"Synth A", "Synth B"}, {"Keys", "Sequencer"});
        const QString listing = portListing(panel.service);
        QCOMPARE(listing, QString("MIDI service: memory\n"
                                  "Out:\n"
                                  "  0  Synth A\n"
                                  "  1  Synth B\n"
                                  "In:\n"
                                  "  0  None\n"
                                  "  1  Keys\n"
                                  "  2  Sequencer\n"));
        panel.show();
        QCOMPARE(listing, "MIDI service: memory\n" + listsOf(panel));
    }

    // What other programs name their ports can neither steer the terminal nor forge lines.
    void listsControlCharactersVisibly()
    {
        Panel panel({"red\x1b[31m", "two\nlines", "back\\x1b\\"}, {"bell\a", QString(QChar(0x9b)).toStdString() + "2J"});
        QCOMPARE(portListing(panel.service), QString("MIDI service: memory\n"
                                                     "Out:\n"
                                                     "  0  red\\x1b[31m\n"
                                                     "  1  two\\x0alines\n"
                                                     "  2  back\\\\x1b\\\\\n"
                                                     "In:\n"
                                                     "  0  None\n"
                                                     "  1  bell\\x07\n"
                                                     "  2  \\x9b2J\n"));
    }

    // Lists left empty by a service that could not list them are no answer.
    void listingFailuresAreNoListing()
    {
        UnlistableService service;
        std::string why;
        try {
            portListing(service);
        } catch (const MidiError& e) {
            why = e.what();
        }
        QCOMPARE(why, portsNotListed("Out", UnlistableService::Why));
    }

    void listsNoPorts()
    {
        Panel panel({}, {});
        QCOMPARE(portListing(panel.service), QString("MIDI service: memory\nOut:\nIn:\n  0  None\n"));
    }

};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
