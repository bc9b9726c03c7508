// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundCommand.h"

#include "ExitStatus.h"
#include "ListPortsText.h"
#include "MidiErrors.h"
#include "MidiService.h"
#include "PortIdentity.h"
#include "SendQueue.h"
#include "SoundFile.h"
#include "SoundPaths.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

#include <pthread.h>

namespace {

void stopSignals(sigset_t& stops)
{
    sigemptyset(&stops);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, stop);
}

void say(const QString& line)
{
    const QByteArray bytes = visibleOnTerminal(line).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

// What reading the sound came to.
enum class Read { Whole, Faulty, NeedsReceiver };

// The file's values, then those of --set over them, in the units of `receiver` where they have
// one; `fault` is the line that says why when it is not read whole.
Read readSound(const SoundCommand& command, std::optional<nrpn::Receiver> receiver, sound::KeptSound& sound,
               QString& fault)
{
    const auto faultOf = [&](const QString& line, const std::string& what) {
        fault = line;
        return what.find(sound::UnitNeedsReceiver) != std::string::npos ? Read::NeedsReceiver : Read::Faulty;
    };
    sound = {};
    try {
        if (!command.file.isEmpty())
            sound = sound::readSoundFile(command.file, receiver);
    } catch (const std::runtime_error& e) {
        return faultOf(QString::fromStdString(e.what()), e.what());
    }
    std::string error;
    for (const QString& text : command.values) {
        sound::KeptValue value{};
        if (!sound::parseSoundValue(text.toStdString(), value, error, receiver))
            return faultOf(command.program + ": --set " + text + ": " + QString::fromStdString(error), error);
        sound.keep(value.channel, value.parameter, value.value);
    }
    return Read::Whole;
}

// The port the window would open: the remembered one, found as the window finds it, or the
// first one when none is remembered. Empty for the program's own port; none, having said why,
// when the remembered port is absent.
std::optional<std::string> rememberedPort(const SoundCommand& command, const std::vector<std::string>& ports,
                                          const settings::Opener& open)
{
    QStringList items;
    for (const std::string& port : ports)
        items << QString::fromStdString(port);
    const std::unique_ptr<QSettings> store = open();
    const int index = store ? settings::chosenIndex(*store, settings::OutputList, items) : 0;
    if (index >= 0 && index < items.size())
        return ports[std::size_t(index)];
    const QString absent = store ? settings::remembered(*store, settings::OutputList).name : QString();
    if (!absent.isEmpty()) {
        say(command.program + ": the remembered output port \"" + absent
            + "\" is absent: start it again, or choose another with --port");
        return std::nullopt;
    }
    return std::string();
}

// The port --port names, by its name or its identity; empty for the program's own port.
std::optional<std::string> namedPort(const SoundCommand& command, const std::vector<std::string>& ports,
                                     const std::string& ownPort)
{
    const std::string named = command.port.toStdString();
    if (named == ownPort)
        return std::string();
    if (std::find(ports.begin(), ports.end(), named) != ports.end())
        return named;
    const std::vector<std::string> identities = portIdentities(ports);
    const auto found = std::find(identities.begin(), identities.end(), named);
    if (found != identities.end())
        return ports[std::size_t(found - identities.begin())];
    say(command.program + ": there is no output port \"" + command.port + "\": --list-ports lists them");
    return std::nullopt;
}

// Out's link as the send queue offers to it.
struct LinkOutput {
    MidiOutputLink& link;
    const std::string& port;
    bool OfferShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        const std::uint8_t message[3] = {status, data1, data2};
        return link.offer(message, sizeof message);
    }
    const std::string& ProductName() const { return port; }
};

// Offers the messages in order, a full receiver the rest a moment later, as the window does.
void handOver(MidiOutputLink& link, const std::vector<ShortMessage>& messages, const std::string& port)
{
    sound::SendQueue waiting;
    waiting.add(messages);
    LinkOutput output{link, port};
    while (waiting.send(output, waiting.size()) != sound::SendQueue::Turn::AllSent)
        std::this_thread::sleep_for(sound::FullReceiverRetry);
}

// Waits `length`, or until SIGINT, SIGTERM or SIGHUP arrives (they are blocked: see
// runSoundCommand). Returns the signal's number, 0 when none came.
int waitOrSignal(std::chrono::milliseconds length)
{
    sigset_t stops;
    stopSignals(stops);
    const auto end = std::chrono::steady_clock::now() + length;
    for (;;) {
        const auto left = std::max(std::chrono::nanoseconds(0), end - std::chrono::steady_clock::now());
        const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
        const int stop = ::sigtimedwait(&stops, nullptr, &wait);
        if (stop > 0)
            return stop;
        if (errno == EAGAIN)
            return 0;
    }
}

} // namespace

std::optional<NoteRequest> parseNote(const QString& text, QString& fault)
{
    const QStringList parts = text.split(':');
    const auto number = [&](int at, const char* what, long min, long max, long& value) {
        bool whole = false;
        value = parts[at].toLong(&whole);
        if (!whole) {
            fault = QString("the %1 \"%2\" is not a whole number").arg(what, parts[at]);
            return false;
        }
        if (value < min || value > max) {
            fault = QString("the %1 %2 is outside %3 to %4").arg(what).arg(value).arg(min).arg(max);
            return false;
        }
        return true;
    };
    if (parts.size() < 2 || parts.size() > 4) {
        fault = "expected CHANNEL:KEY[:VELOCITY[:MS]]";
        return std::nullopt;
    }
    long channel, key, velocity = 100, length = 1000;
    if (!number(0, "channel", 1, nrpn::ChannelCount, channel) || !number(1, "key", 0, 127, key)
        || (parts.size() > 2 && !number(2, "velocity", 0, 127, velocity))
        || (parts.size() > 3 && !number(3, "length in ms", 0, 60000, length)))
        return std::nullopt;
    return NoteRequest{int(channel), int(key), int(velocity), std::chrono::milliseconds(length)};
}

int runSoundCommand(const SoundCommand& command, const settings::Opener& store)
{
    // A note is ended whatever stops the program: the stop signals are blocked, in every thread
    // the MIDI service starts too, and taken while the note sounds.
    if (command.note) {
        sigset_t stops;
        stopSignals(stops);
        ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    }
    // Values in units without --receiver are read in the units of the receiver chosen in the
    // window for the port they go to, once the port is known.
    sound::KeptSound sound;
    QString fault;
    Read read = readSound(command, command.receiver, sound, fault);
    if (read == Read::Faulty || (read == Read::NeedsReceiver && command.receiver)) {
        say(fault);
        return exit_status::BadSound;
    }

    try {
        const std::unique_ptr<MidiService> service =
            openSystemMidiService(QCoreApplication::applicationName().toStdString(), command.midiService);
        if (!service->available() && read == Read::NeedsReceiver) {
            say(fault);
            return exit_status::BadSound;
        }
        if (!service->available()) {
            say(command.program + ": " + QString::fromStdString(service->whyUnavailable()));
            return exit_status::NoMidiService;
        }
        const std::vector<std::string> ports = service->outputPorts();
        const std::optional<std::string> port =
            command.port.isEmpty() ? rememberedPort(command, ports, store)
                                   : namedPort(command, ports, service->defaultOutputName());
        if (!port)
            return exit_status::PortAbsent;

        const std::string shown = port->empty() ? service->defaultOutputName() : *port;
        if (read == Read::NeedsReceiver) {
            const std::unique_ptr<QSettings> settings = store();
            const std::optional<nrpn::Receiver> chosen =
                settings ? settings::readReceiver(*settings, QString::fromStdString(portIdentity(shown))) : std::nullopt;
            if (chosen)
                read = readSound(command, chosen, sound, fault);
            if (read != Read::Whole) {
                say(fault);
                return exit_status::BadSound;
            }
        }
        const std::unique_ptr<MidiOutputLink> link =
            port->empty() ? service->openDefaultOutput() : service->openOutput(*port);
        handOver(*link, sound::givingBack(sound, nrpn::AllChannels), shown);
        int stoppedBy = 0;
        if (const std::optional<NoteRequest>& note = command.note) {
            handOver(*link, {nrpn::noteOn(note->channel, note->key, note->velocity)}, shown);
            stoppedBy = waitOrSignal(note->length);
            handOver(*link, {nrpn::noteOff(note->channel, note->key)}, shown);
        }
        if (!link->drain()) {
            say(command.program + ": the MIDI service did not pass every message on to \""
                + QString::fromStdString(shown) + "\" in time");
            return exit_status::Failure;
        }
        return stoppedBy == 0 ? 0 : 128 + stoppedBy;
    } catch (const MidiError& e) {
        say(command.program + ": " + QString::fromStdString(e.what()));
        return exit_status::Failure;
    }
}
