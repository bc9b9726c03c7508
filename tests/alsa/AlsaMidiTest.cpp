// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI components on a real ALSA sequencer.

#include "AlsaTestSupport.h"

#include "AlsaMidi.h"
#include "KeptSound.h"
#include "MidiErrors.h"
#include "MidiIn.h"
#include "MidiOut.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

const std::vector<std::string> SystemPorts = {MidiThrough, virMidi(0), virMidi(1), virMidi(2), virMidi(3)};

const std::vector<Bytes> NrpnAndInit = {{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x7F}, {0xB2, 0x63, 0x7F}};

std::vector<std::string> plus(std::vector<std::string> names, const std::string& name)
{
    names.push_back(name);
    return names;
}

// The sequencer's own account: every client with the names of its ports, and the queues.
struct SequencerState {
    std::vector<std::pair<QString, QStringList>> clients;
    int queues = -1; // when the list cannot be read

    static SequencerState now()
    {
        SequencerState state;
        QFile clients("/proc/asound/seq/clients");
        if (clients.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(clients.readAll()).split('\n')) {
                if (line.startsWith("Client "))
                    state.clients.push_back({line.section('"', 1, 1), {}});
                else if (line.startsWith("  Port ") && !state.clients.empty())
                    state.clients.back().second << line.section('"', 1, 1);
            }
        QFile queues("/proc/asound/seq/queues");
        if (queues.open(QIODevice::ReadOnly))
            state.queues = QString::fromUtf8(queues.readAll()).count(QRegularExpression("^queue ", QRegularExpression::MultilineOption));
        return state;
    }

    std::vector<QStringList> portsOf(const QString& name) const
    {
        std::vector<QStringList> found;
        for (const auto& [client, ports] : clients)
            if (client == name)
                found.push_back(ports);
        return found;
    }
};

const char* const AlsaTestJackServer = "vantrel-alsa-test";

bool jackServerAnswers()
{
    jack_status_t status;
    jack_client_t* client =
        jack_client_open("probe", jack_options_t(JackNoStartServer | JackServerName), &status, AlsaTestJackServer);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

class NullReceiver final : public MidiReceiver {
public:
    void receive(const std::uint8_t*, std::size_t, double) override {}
    void lost(std::uint64_t) override {}
    void sourceGone() override {}
};

// Holds the service's reader inside its first delivery until released, so that the client's
// input fills up behind it.
class HeldReceiver final : public MidiReceiver {
public:
    void receive(const std::uint8_t*, std::size_t, double) override
    {
        ++received;
        std::unique_lock lock(mutex_);
        held_.wait(lock, [&] { return released_; });
    }
    void lost(std::uint64_t messages) override { lostCount += messages; }
    void sourceGone() override {}
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        held_.notify_all();
    }

    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> lostCount{0};

private:
    std::mutex mutex_;
    std::condition_variable held_;
    bool released_ = false;
};

const std::string NoError = "(no error)";

// The text of the MidiError that `action` raises.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const MidiError& e) {
        return e.what();
    }
    return NoError;
}

// An input component open and started on the port listed as `port`.
void openAndStart(TMidiInput& input, MidiService& service, const std::string& port)
{
    input.setDeviceID(indexOf(service.inputPorts(), port));
    input.Open();
    input.Start();
}

std::vector<Bytes> takeAll(TMidiInput& input)
{
    std::vector<Bytes> taken;
    while (auto event = input.GetMidiEvent())
        taken.push_back(event->MidiMessage == 0xF0 ? event->Sysex : Bytes{event->MidiMessage, event->Data1, event->Data2});
    return taken;
}

} // namespace

class AlsaMidiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void systemServiceIsAlsaEvenWithJackRunning();
    void systemServiceOnAlsaLoadsNoJack();
    void oneClientWithTwoPortsThroughManyChoices();
    void portListsHoldEveryOtherClientsPortsAsAconnectNamesThem();
    void portsAreCountedOnceAndALeftPortIsRefused();
    void outputArrivesByteForByte_data();
    void outputArrivesByteForByte();
    void defaultRouteDeliversToEverySubscriber();
    void patchbayConnectionSurvivesOutChoices();
    void restartedSynthAtTheSameAddressIsOpenedAgain();
    void inputArrivesOnGuiThreadWithoutClockOrSensing();
    void longSysexArrivesWholeBeforeTheStartBehindIt_data();
    void longSysexArrivesWholeBeforeTheStartBehindIt();
    void burstIsQueuedOrCountedAsDropped();
    void overflowOfTheClientsInputIsCountedExactly();
    void endlessSysexKeepsMemoryFlat_data();
    void endlessSysexKeepsMemoryFlat();
    void closeDropsQueueAndReopenDeliversNothingStale();
    void patchbayConnectionMadeAgainByThePatchbayStaysTheirs();
    void patchbayConnectionToMidiInIsHeardWhileAnInputIsOpen();
    void failedSendsAndOpeningsRaise();
    void refusedSendRaisesTheSequencersText();
    void listPortsPrintsTheListsTheWindowFills();
    void setSendsTheSoundToThePortNamedByItsIdentity();

private:
    std::unique_ptr<MidiService> service_;
};

void AlsaMidiTest::initTestCase()
{
    service_ = openAlsaMidiService("Vantrel");
    QCOMPARE(service_->name(), "ALSA");
}

void AlsaMidiTest::systemServiceIsAlsaEvenWithJackRunning()
{
    QDir().mkpath("/dev/shm"); // JACK's shared memory; the test machine has no /dev/shm of its own
    jack_set_error_function([](const char*) {});
    QProcess jackd;
    jackd.start("jackd", {"--no-realtime", "-n", AlsaTestJackServer, "-d", "dummy"});
    QVERIFY(jackd.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(jackServerAnswers(), 60000);

    // The order without a choice: ALSA first.
    QCOMPARE(openSystemMidiService("Vantrel", MidiServiceChoice{{}, {}, AlsaTestJackServer})->name(), "ALSA");

    jackd.terminate();
    QVERIFY(jackd.waitForFinished(30000));
}

void AlsaMidiTest::systemServiceOnAlsaLoadsNoJack()
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VANTREL_MIDI", "alsa");
    process.setProcessEnvironment(environment);
    process.start(ALSA_SERVICE_MAPS);
    QVERIFY(process.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    QCOMPARE(lines.value(0), QString("ALSA"));
    QCOMPARE(lines.filter("libjack"), QStringList());
    QCOMPARE(lines.filter("libdb"), QStringList());
}

void AlsaMidiTest::oneClientWithTwoPortsThroughManyChoices()
{
    SequencerClient peer("Peer");
    QVERIFY(peer.isOpen());
    const SequencerState before = SequencerState::now();
    const std::vector<QStringList> onePair = {{"MIDI out", "MIDI in"}};
    QCOMPARE(before.portsOf("Vantrel"), onePair);

    TMidiOutput output(*service_);
    TMidiInput input(*service_);
    QVERIFY(output.NumDevs() == 6 && input.NumDevs() == 6);
    for (int choice = 0; choice < 100; ++choice) {
        output.Close();
        output.setDeviceID(choice % (output.NumDevs() + 1) - 1); // the default route among them
        output.Open();
        QVERIFY(output.isOpen());
        output.PutShort(0xB0, 0x62, choice);
        input.Close();
        input.setDeviceID((choice * 7) % input.NumDevs());
        input.Open();
        input.Start();
        QVERIFY(input.isOpen());

        const SequencerState state = SequencerState::now();
        QCOMPARE(state.portsOf("Vantrel"), onePair);
        QCOMPARE(state.clients.size(), before.clients.size());
        QCOMPARE(state.queues, 0);
    }
}

void AlsaMidiTest::portListsHoldEveryOtherClientsPortsAsAconnectNamesThem()
{
    // Everything of the program's open: the default route, an output, an input.
    TMidiOutput defaultRoute(*service_);
    defaultRoute.Open();
    TMidiOutput output(*service_);
    output.setDeviceID(indexOf(service_->outputPorts(), MidiThrough));
    output.Open();
    TMidiInput input(*service_);
    input.setDeviceID(indexOf(service_->inputPorts(), virMidi(1)));
    input.Open();
    QVERIFY(defaultRoute.isOpen() && output.isOpen() && input.isOpen());

    // Another client of the same name is another program: listed by its address.
    const auto other = openAlsaMidiService("Vantrel");
    QCOMPARE(service_->outputPorts(), plus(SystemPorts, ownPort(*other, "MIDI in", 1)));
    QCOMPARE(service_->inputPorts(), plus(SystemPorts, ownPort(*other, "MIDI out", 0)));
    QCOMPARE(other->outputPorts(), plus(SystemPorts, ownPort(*service_, "MIDI in", 1)));
    QCOMPARE(other->inputPorts(), plus(SystemPorts, ownPort(*service_, "MIDI out", 0)));
    QCOMPARE(service_->defaultOutputName(), ownPort(*service_, "MIDI out", 0));
}

void AlsaMidiTest::portsAreCountedOnceAndALeftPortIsRefused()
{
    TMidiOutput countedBefore(*service_);
    auto peer = std::make_unique<SequencerClient>("Peer");
    const std::string peerPort = peer->portName();
    TMidiOutput output(*service_);
    TMidiInput input(*service_);

    const int peerNumber = static_cast<int>(SystemPorts.size());
    QCOMPARE(countedBefore.NumDevs(), peerNumber);
    QCOMPARE(output.NumDevs(), peerNumber + 1);
    QCOMPARE(input.NumDevs(), peerNumber + 1);
    QCOMPARE(errorOf([&] { countedBefore.setDeviceID(peerNumber); }), midi_errors::InvalidDeviceId);
    output.setDeviceID(peerNumber);
    QCOMPARE(output.ProductName(), peerPort);
    TMidiOutput connected(*service_);
    connected.setDeviceID(peerNumber);
    connected.Open();
    connected.PutShort(0xB0, 0x62, 0x15);

    peer.reset(); // the program quits
    QCOMPARE(service_->outputPorts(), SystemPorts);

    // Open when it left: the next send says it is absent.
    QCOMPARE(errorOf([&] { connected.PutShort(0xB0, 0x06, 0x40); }), midi_errors::outputAbsent(peerPort));

    // Selected before it left: the opening fails silently, and the next send says why.
    output.Open();
    QVERIFY(!output.isOpen());
    QCOMPARE(errorOf([&] { output.PutShort(0xB0, 0x62, 0x15); }), midi_errors::outputAbsent(peerPort));
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openOutput(peerPort));

    // Still counted, it can be chosen, to be waited for; past the counted ports nothing can.
    QCOMPARE(errorOf([&] { input.setDeviceID(peerNumber); }), NoError);
    QCOMPARE(errorOf([&] { input.setDeviceID(peerNumber + 1); }), midi_errors::InvalidDeviceId);
}

void AlsaMidiTest::outputArrivesByteForByte_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("rawDevice"); // -1: a sequencer client subscribed to the port's far side

    QTest::newRow("Midi Through, to a subscribed client") << QString::fromStdString(MidiThrough) << -1;
    QTest::newRow("VirMIDI 0-0, to its raw device") << QString::fromStdString(virMidi(0)) << 0;
}

void AlsaMidiTest::outputArrivesByteForByte()
{
    QFETCH(QString, port);
    QFETCH(int, rawDevice);

    std::unique_ptr<SequencerClient> probe;
    std::unique_ptr<RawDevice> raw;
    if (rawDevice < 0) {
        probe = std::make_unique<SequencerClient>("Probe", SequencerClient::Writable);
        QVERIFY(probe->connectFrom(port.toStdString()));
    } else {
        raw = std::make_unique<RawDevice>(rawDevice, O_RDONLY);
        QVERIFY(raw->isOpen());
    }

    TMidiOutput output(*service_);
    output.setDeviceID(indexOf(service_->outputPorts(), port.toStdString()));
    output.Open();
    QVERIFY(output.isOpen());
    for (const Bytes& m : NrpnAndInit)
        output.PutShort(m[0], m[1], m[2]);

    if (probe)
        QTRY_COMPARE_WITH_TIMEOUT(probe->messages(), NrpnAndInit, 30000);
    else
        QCOMPARE(raw->readChannelMessages(NrpnAndInit.size()), NrpnAndInit);
}

void AlsaMidiTest::defaultRouteDeliversToEverySubscriber()
{
    TMidiOutput output(*service_);
    QCOMPARE(output.DeviceID(), TMidiOutput::DefaultRoute);
    QCOMPARE(output.ProductName(), service_->defaultOutputName());
    output.Open();
    QVERIFY(output.isOpen());
    output.PutShort(0xB0, 0x62, 0x15); // nobody listens yet: not an error

    SequencerClient first("First", SequencerClient::Writable), second("Second", SequencerClient::Writable);
    QVERIFY(first.connectFrom(output.ProductName()) && second.connectFrom(output.ProductName()));
    for (const Bytes& m : NrpnAndInit)
        output.PutShort(m[0], m[1], m[2]);

    QTRY_COMPARE_WITH_TIMEOUT(first.messages(), NrpnAndInit, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(second.messages(), NrpnAndInit, 30000);
}

void AlsaMidiTest::patchbayConnectionSurvivesOutChoices()
{
    SequencerClient patchbayTarget("Recorder", SequencerClient::Writable);
    QVERIFY(patchbayTarget.connectFrom(service_->defaultOutputName()));

    TMidiOutput output(*service_);
    std::vector<Bytes> sent;
    for (const std::string& port : {MidiThrough, virMidi(0), std::string(), MidiThrough}) {
        output.Close();
        output.setDeviceID(port.empty() ? TMidiOutput::DefaultRoute : indexOf(service_->outputPorts(), port));
        output.Open();
        QVERIFY(output.isOpen());
        sent.push_back({0xB0, 0x62, static_cast<std::uint8_t>(sent.size())});
        output.PutShort(sent.back()[0], sent.back()[1], sent.back()[2]);
    }
    output.Close();
    TMidiOutput defaultRoute(*service_);
    defaultRoute.Open();
    sent.push_back({0xB0, 0x06, 0x40});
    defaultRoute.PutShort(0xB0, 0x06, 0x40);

    QTRY_COMPARE_WITH_TIMEOUT(patchbayTarget.messages(), sent, 30000);
}

void AlsaMidiTest::restartedSynthAtTheSameAddressIsOpenedAgain()
{
    auto synth = std::make_unique<SequencerClient>("Synth");
    const int clientNumber = synth->client();
    const std::string port = synth->portName();
    TMidiOutput output(*service_);
    output.setDeviceID(indexOf(service_->outputPorts(), port));
    output.Open();
    TMidiInput input(*service_);
    openAndStart(input, *service_, port);
    QVERIFY(output.isOpen() && input.isOpen());
    output.PutShort(0xB0, 0x62, 0x15);
    QTRY_COMPARE_WITH_TIMEOUT(synth->messages(), (std::vector<Bytes>{{0xB0, 0x62, 0x15}}), 30000);

    synth.reset(); // the synth quits: the input component closes on its own
    QTRY_VERIFY_WITH_TIMEOUT(!input.isOpen(), 30000);
    // The kernel gives a new client the lowest free number, which is the one just freed.
    synth = std::make_unique<SequencerClient>("Synth");
    if (synth->client() != clientNumber)
        QSKIP("the restarted synth got another client number from the kernel; nothing to test");
    QCOMPARE(synth->portName(), port);

    // A port is there under the name: the connection went, not the port.
    QCOMPARE(errorOf([&] { output.PutShort(0xB0, 0x06, 0x40); }), midi_errors::outputDisconnected(port));
    QCOMPARE(errorOf([&] { output.PutShort(0xB0, 0x06, 0x40); }), midi_errors::outputDisconnected(port));

    // Its subscription went with it: the next count opens it again, with no choice made.
    output.Recount(output.DeviceID());
    QVERIFY(output.isOpen());
    output.PutShort(0xB0, 0x26, 0x7F);
    QTRY_COMPARE_WITH_TIMEOUT(synth->messages(), (std::vector<Bytes>{{0xB0, 0x26, 0x7F}}), 30000);
}

void AlsaMidiTest::inputArrivesOnGuiThreadWithoutClockOrSensing()
{
    TMidiInput input(*service_);
    openAndStart(input, *service_, virMidi(1));
    QVERIFY(input.isOpen());
    QThread* notifiedOn = nullptr;
    connect(&input, &TMidiInput::OnMidiInput, this, [&] { notifiedOn = QThread::currentThread(); });

    const Bytes sysex = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    RawDevice raw(1, O_WRONLY);
    Bytes stream = {0xF8, 0xFE, 0xB0, 0x62, 0x15, 0xF8};
    stream.insert(stream.end(), sysex.begin(), sysex.end());
    stream.insert(stream.end(), {0xFE, 0xFA, 0xF8});
    QVERIFY(raw.write(stream));

    QTRY_VERIFY_WITH_TIMEOUT(input.MessageCount() >= 3, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(notifiedOn, QThread::currentThread(), 30000);
    const std::vector<Bytes> expected = {{0xB0, 0x62, 0x15}, sysex, {0xFA, 0, 0}};
    QCOMPARE(takeAll(input), expected);
}

void AlsaMidiTest::longSysexArrivesWholeBeforeTheStartBehindIt_data()
{
    QTest::addColumn<int>("rawDevice"); // -1: another client sends it as one event

    QTest::newRow("from a client, as one event") << -1;
    QTest::newRow("from VirMIDI 0-3, in the chunks of a raw port") << 3;
}

void AlsaMidiTest::longSysexArrivesWholeBeforeTheStartBehindIt()
{
    QFETCH(int, rawDevice);

    const Bytes sysex = longSysex(6000);
    SequencerClient keyboard("Keyboard", SequencerClient::Readable);
    RawDevice raw(std::max(rawDevice, 0), O_WRONLY);
    TMidiInput input(*service_);
    openAndStart(input, *service_, rawDevice < 0 ? keyboard.portName() : virMidi(rawDevice));
    QVERIFY(input.isOpen());

    if (rawDevice < 0) {
        QCOMPARE(keyboard.send(sysex), static_cast<int>(sizeof(snd_seq_event_t) + sysex.size()));
        QVERIFY(keyboard.send({0xFA}) > 0);
    } else {
        QVERIFY(raw.writeInPieces(sysex));
        QVERIFY(raw.write({0xFA}));
    }

    // Whole from the service: the component queues it in pieces of its sysex buffer, in order.
    const Bytes firstPiece(sysex.begin(), sysex.begin() + TMidiInput::DefaultSysexBufferSize);
    const Bytes secondPiece(sysex.begin() + TMidiInput::DefaultSysexBufferSize, sysex.end());
    QTRY_COMPARE_WITH_TIMEOUT(input.MessageCount(), 3, 30000);
    QCOMPARE(takeAll(input), (std::vector<Bytes>{firstPiece, secondPiece, {0xFA, 0, 0}}));
    QCOMPARE(input.droppedCount(), std::uint64_t(0));
}

void AlsaMidiTest::burstIsQueuedOrCountedAsDropped()
{
    SequencerClient keyboard("Keyboard", SequencerClient::Readable);
    TMidiInput input(*service_);
    openAndStart(input, *service_, keyboard.portName());
    QVERIFY(input.isOpen());

    // What the sequencer refuses to deliver is lost on the way: it counts as sent.
    constexpr int Controllers = 2000;
    for (int i = 0; i < Controllers; ++i)
        keyboard.send({0xB0, 0x07, static_cast<std::uint8_t>(i % 0x80)});
    keyboard.send({0xFA});

    QTRY_COMPARE_WITH_TIMEOUT(input.MessageCount() + input.droppedCount(), std::uint64_t(Controllers + 1), 60000);
    QVERIFY(input.droppedCount() >= Controllers + 1 - TMidiInput::DefaultCapacity); // past the component's queue
}

void AlsaMidiTest::overflowOfTheClientsInputIsCountedExactly()
{
    SequencerClient keyboard("Keyboard", SequencerClient::Readable);
    HeldReceiver receiver;
    const auto input = service_->openInput(keyboard.portName(), receiver);
    keyboard.send({0xB0, 0x07, 0x00});
    QTRY_COMPARE_WITH_TIMEOUT(receiver.received.load(), std::uint64_t(1), 30000);

    // More than the pool holds: the sequencer refuses the rest, then throws the pool's content away.
    constexpr int Burst = 3000;
    for (int i = 1; i <= Burst; ++i)
        keyboard.send({0xB0, 0x07, static_cast<std::uint8_t>(i % 0x80)});
    keyboard.send({0xFA});
    receiver.release();

    QTRY_COMPARE_WITH_TIMEOUT(receiver.received + receiver.lostCount, std::uint64_t(Burst + 2), 60000);
    QVERIFY(receiver.lostCount > 0);
}

void AlsaMidiTest::endlessSysexKeepsMemoryFlat_data()
{
    QTest::addColumn<bool>("inputOpen"); // false: In on "None", a patchbay connected the sender
    QTest::newRow("input open") << true;
    QTest::newRow("In on None") << false;
}

// A system-exclusive message that never ends: 15 MB of data after its F0, in pieces of 1000
// bytes. Memory stays flat; with the input open the message counts as lost and the Start
// behind it is queued as ever.
void AlsaMidiTest::endlessSysexKeepsMemoryFlat()
{
    QFETCH(bool, inputOpen);
    SequencerClient keyboard("Endless", SequencerClient::Readable);
    TMidiInput input(*service_);
    if (inputOpen)
        openAndStart(input, *service_, keyboard.portName());
    else
        QVERIFY(keyboard.connectTo(ownPort(*service_, "MIDI in", 1)));

    const Bytes data(1000, 0x55);
    Bytes start = data;
    start.front() = 0xF0;
    const auto sendWhole = [&](const Bytes& piece) { // waits while the program's input is full
        int result;
        while ((result = keyboard.send(piece)) == -EAGAIN)
            QThread::usleep(200);
        return result > 0;
    };
    QVERIFY(sendWhole(start) && sendWhole(data)); // the paths the flood takes, warmed up
    QTest::qWait(100);
    const long before = residentKiB();
    for (int piece = 0; piece < 15000; ++piece)
        QVERIFY(sendWhole(data));
    QVERIFY(sendWhole({0xFA}));
    if (inputOpen) {
        QTRY_VERIFY_WITH_TIMEOUT(input.MessageCount() == 1, 60000);
        QCOMPARE(input.GetMidiEvent()->MidiMessage, std::uint8_t(0xFA));
        QVERIFY(input.droppedCount() >= 1);
    } else {
        QTest::qWait(500); // what is on its way arrives
    }
    const long after = residentKiB();
    qInfo("resident %ld KiB before, %ld KiB after 15 MB of one message", before, after);
#ifndef VANTREL_SANITIZED
    QVERIFY2(after - before < 4 * 1024, qPrintable(QString("%1 KiB before, %2 KiB after").arg(before).arg(after)));
#endif
}

void AlsaMidiTest::closeDropsQueueAndReopenDeliversNothingStale()
{
    TMidiInput input(*service_);
    openAndStart(input, *service_, virMidi(2));
    RawDevice raw(2, O_WRONLY);
    Bytes burst;
    for (int i = 0; i < 600; ++i)
        burst.insert(burst.end(), {0x90, 0x3C, 0x40});
    QVERIFY(raw.write(burst));
    QVERIFY(raw.drain());
    QTRY_VERIFY_WITH_TIMEOUT(input.MessageCount() > 0, 30000);

    input.Close(); // while part of the burst may still wait in the sequencer
    QCOMPARE(input.MessageCount(), 0);
    QVERIFY(!input.GetMidiEvent());

    input.Open();
    QVERIFY(input.isOpen());
    input.Start();
    QVERIFY(raw.write({0xC0, 0x05}));
    QTRY_VERIFY_WITH_TIMEOUT(input.MessageCount() > 0, 30000);
    const auto first = input.GetMidiEvent();
    QCOMPARE(first->MidiMessage, std::uint8_t(0xC0));
    QCOMPARE(first->Data1, std::uint8_t(0x05));
}

// The patchbay removes its connection and makes it again before the reader has seen the
// removal: the input keeps receiving over it, and leaves it standing when it closes.
void AlsaMidiTest::patchbayConnectionMadeAgainByThePatchbayStaysTheirs()
{
    SequencerClient keyboard("Keyboard", SequencerClient::Readable);
    Patchbay patchbay;
    const std::string midiIn = ownPort(*service_, "MIDI in", 1);
    QCOMPARE(patchbay.connect(keyboard.portName(), midiIn), 0);
    HeldReceiver receiver;
    auto input = service_->openInput(keyboard.portName(), receiver);
    QVERIFY(keyboard.send({0xFA}) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.received.load(), std::uint64_t(1), 30000); // the reader is held

    QCOMPARE(patchbay.disconnect(keyboard.portName(), midiIn), 0);
    QCOMPARE(patchbay.connect(keyboard.portName(), midiIn), 0);
    receiver.release();
    QVERIFY(keyboard.send({0xFA}) > 0); // behind both announcements
    QTRY_COMPARE_WITH_TIMEOUT(receiver.received.load(), std::uint64_t(2), 30000);

    input.reset();
    QVERIFY(patchbay.connected(keyboard.portName(), midiIn));
}

// What a patchbay connected to "MIDI in" is heard, as on JACK, beside the chosen port and in
// the order sent, while an input is open; with In on "None" nothing is.
void AlsaMidiTest::patchbayConnectionToMidiInIsHeardWhileAnInputIsOpen()
{
    SequencerClient sequencer("Sequencer", SequencerClient::Readable);
    SequencerClient keyboard("Keyboard", SequencerClient::Readable);
    Patchbay patchbay;
    QCOMPARE(patchbay.connect(sequencer.portName(), ownPort(*service_, "MIDI in", 1)), 0);
    TMidiInput input(*service_);
    openAndStart(input, *service_, keyboard.portName());
    QVERIFY(input.isOpen());

    QVERIFY(sequencer.send({0xFA}) > 0);
    QVERIFY(keyboard.send({0xFB}) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(input.MessageCount() >= 2, 30000);
    QCOMPARE(takeAll(input), (std::vector<Bytes>{{0xFA, 0, 0}, {0xFB, 0, 0}}));

    input.Close();
    QVERIFY(sequencer.send({0xFA}) > 0);
    QTest::qWait(500); // read and let go of while closed
    input.Open();
    input.Start();
    QVERIFY(sequencer.send({0xFC}) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(input.MessageCount() > 0, 30000);
    QCOMPARE(takeAll(input), (std::vector<Bytes>{{0xFC, 0, 0}}));
}

void AlsaMidiTest::failedSendsAndOpeningsRaise()
{
    TMidiOutput output(*service_);
    output.setDeviceID(indexOf(service_->outputPorts(), MidiThrough));
    QCOMPARE(errorOf([&] { output.PutShort(0xB0, 0x62, 0x15); }), midi_errors::noOutputOpen());
    output.Open();
    output.PutShort(0xB0, 0x62, 0x15);
    output.Close();
    QCOMPARE(errorOf([&] { output.PutShort(0xB0, 0x62, 0x15); }), midi_errors::noOutputOpen());

    const auto link = service_->openOutput(MidiThrough);
    const std::uint8_t incomplete[] = {0xB0, 0x62};
    QVERIFY_THROWS_EXCEPTION(MidiError, link->send(incomplete, sizeof incomplete));

    NullReceiver receiver;
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openOutput("No Such Port 99:0"));
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openInput("No Such Port 99:0", receiver));
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openOutput(service_->defaultOutputName()));

    // A port opens once, as with the other services; once closed, it opens again.
    auto input = service_->openInput(virMidi(3), receiver);
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openInput(virMidi(3), receiver));
    input.reset();
    input = service_->openInput(virMidi(3), receiver);
}

void AlsaMidiTest::refusedSendRaisesTheSequencersText()
{
    // A synth that reads nothing, with room for few events: the sends fill it, then one is
    // refused at once instead of waiting.
    SequencerClient stalled("Stalled", SequencerClient::Writable, 4);
    TMidiOutput output(*service_);
    output.setDeviceID(indexOf(service_->outputPorts(), stalled.portName()));
    output.Open();
    std::string error = NoError;
    for (int sent = 0; sent < 100 && error == NoError; ++sent)
        error = errorOf([&] { output.PutShort(0xB0, 0x62, 0x15); });
    QCOMPARE(error, midi_errors::sendRefused(stalled.portName(), std::string("ALSA sequencer: ") + snd_strerror(-EAGAIN)));
}

// `vantrel --midi alsa --list-ports`, the built program: the lists hold every other client's
// ports in the sequencer's order, this test's own client among them, and never the program's.
void AlsaMidiTest::listPortsPrintsTheListsTheWindowFills()
{
    std::vector<std::string> outputs, inputs; // as another client sees them
    {
        const auto other = openAlsaMidiService("Lister");
        outputs = other->outputPorts();
        inputs = other->inputPorts();
    }
    QVERIFY(std::any_of(outputs.begin(), outputs.end(),
                        [](const std::string& port) { return port.rfind("Vantrel:MIDI in ", 0) == 0; }));
    std::string expected = "MIDI service: ALSA\nOut:\n";
    for (std::size_t i = 0; i < outputs.size(); ++i)
        expected += "  " + std::to_string(i) + "  " + outputs[i] + "\n";
    expected += "In:\n  0  None\n";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        expected += "  " + std::to_string(i + 1) + "  " + inputs[i] + "\n";

    QProcess program;
    program.start(VANTREL_PROGRAM, {"--midi", "alsa", "--list-ports"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), QString::fromStdString(expected));
}

// `vantrel --set`, the built program: the synth subscribed to Midi Through has every message
// once the program has exited; the port is named by its identity, without ALSA's numbers.
void AlsaMidiTest::setSendsTheSoundToThePortNamedByItsIdentity()
{
    SequencerClient synth("Synth", SequencerClient::Writable);
    QVERIFY(synth.connectFrom(MidiThrough));
    sound::KeptSound sound;
    sound.keep(1, 21, 64);
    sound.keep(10, 16, -200);
    std::vector<Bytes> expected;
    for (const ShortMessage& m : sound::givingBack(sound, nrpn::AllChannels))
        expected.push_back({m.status, m.data1, m.data2});

    QTemporaryDir settings;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", settings.path());
    program.setProcessEnvironment(environment);
    program.start(VANTREL_PROGRAM, {"--midi", "alsa", "--port", "Midi Through:Midi Through Port-0", "--set", "10:16=-200",
                                    "--set", "1:21=64"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QCOMPARE(program.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(synth.messages(), expected, 30000);
    QCOMPARE(QDir(settings.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(AlsaMidiTest)
#include "AlsaMidiTest.moc"
