// The MIDI components on a real ALSA sequencer.

#include "AlsaTestSupport.h"

#include "AlsaMidi.h"
#include "MidiIn.h"
#include "MidiOut.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <RtMidi.h>
#include <jack/jack.h>

#include <mutex>

Q_DECLARE_METATYPE(Bytes)

namespace {

const std::vector<std::string> SystemPorts = {MidiThrough, virMidi(0), virMidi(1), virMidi(2), virMidi(3)};

const std::vector<Bytes> NrpnAndInit = {{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x7F}, {0xB2, 0x63, 0x7F}};

bool anyStartsWith(const std::vector<std::string>& names, const std::string& prefix)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
}

// Every port RtMidi lists, the program's own included.
template <class Client>
std::vector<std::string> everyPort()
{
    Client client(RtMidi::LINUX_ALSA, "Lister");
    std::vector<std::string> names;
    for (unsigned i = 0; i < client.getPortCount(); ++i)
        names.push_back(client.getPortName(i));
    return names;
}

// A receiver on the sequencer, subscribed to the first readable port whose name matches.
class SequencerProbe {
public:
    explicit SequencerProbe(const QRegularExpression& port)
    {
        in_.ignoreTypes(false, false, false);
        in_.setCallback(&SequencerProbe::collect, this);
        for (unsigned i = 0; i < in_.getPortCount(); ++i)
            if (port.match(QString::fromStdString(in_.getPortName(i))).hasMatch()) {
                in_.openPort(i, "probe");
                break;
            }
    }
    bool subscribed() const { return in_.isPortOpen(); }
    std::vector<Bytes> messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    static void collect(double, std::vector<unsigned char>* message, void* self)
    {
        auto& probe = *static_cast<SequencerProbe*>(self);
        std::lock_guard lock(probe.mutex_);
        probe.messages_.emplace_back(message->begin(), message->end());
    }

    mutable std::mutex mutex_;
    std::vector<Bytes> messages_;
    RtMidiIn in_{RtMidi::LINUX_ALSA, "Probe"};
};

// Another program with a port named `name` each way; its ports go when it is killed.
class Peer {
public:
    explicit Peer(const QString& name)
    {
        process_.start(ALSA_PEER, {name});
        process_.waitForReadyRead(60000);
    }
    ~Peer() { kill(); }
    bool ready() const { return process_.canReadLine(); }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
};

bool jackServerAnswers()
{
    jack_status_t status;
    jack_client_t* client = jack_client_open("probe", JackNoStartServer, &status);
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

} // namespace

class AlsaMidiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void systemServiceIsAlsaEvenWithJackRunning();
    void portListsHoldOtherProgramsPortsAsAlsaNamesThem();
    void portsAreCountedOnceAndALeftPortIsRefused();
    void outputArrivesByteForByte_data();
    void outputArrivesByteForByte();
    void defaultRouteDeliversToEverySubscriber();
    void inputArrivesOnGuiThreadWithoutClockOrSensing();
    void closeDropsQueueAndReopenDeliversNothingStale();
    void failedSendsAndOpeningsRaise();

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
    qputenv("JACK_DEFAULT_SERVER", "vantrel-alsa-test");
    jack_set_error_function([](const char*) {});
    QProcess jackd;
    jackd.start("jackd", {"--no-realtime", "-n", "vantrel-alsa-test", "-d", "dummy"});
    QVERIFY(jackd.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(jackServerAnswers(), 60000);

    QCOMPARE(openSystemMidiService("Vantrel")->name(), "ALSA");

    jackd.terminate();
    QVERIFY(jackd.waitForFinished(30000));
}

void AlsaMidiTest::portListsHoldOtherProgramsPortsAsAlsaNamesThem()
{
    // The program's ports, of this service and of a second one: the default route, the ends
    // of an open output and of an open input.
    TMidiOutput defaultRoute(*service_);
    defaultRoute.Open();
    TMidiOutput output(*service_);
    output.setDeviceID(indexOf(service_->outputPorts(), MidiThrough));
    output.Open();
    TMidiInput input(*service_);
    input.setDeviceID(indexOf(service_->inputPorts(), virMidi(1)));
    input.Open();
    const auto secondService = openAlsaMidiService("Vantrel");
    const auto secondDefaultRoute = secondService->openDefaultOutput();
    QVERIFY(defaultRoute.isOpen() && output.isOpen() && input.isOpen());
    QVERIFY(anyStartsWith(everyPort<RtMidiIn>(), "Vantrel:Vantrel "));
    QVERIFY(anyStartsWith(everyPort<RtMidiOut>(), "Vantrel:Vantrel input "));

    for (MidiService* service : {service_.get(), secondService.get()}) {
        QCOMPARE(service->outputPorts(), SystemPorts);
        QCOMPARE(service->inputPorts(), SystemPorts);
    }
}

void AlsaMidiTest::portsAreCountedOnceAndALeftPortIsRefused()
{
    TMidiOutput countedBefore(*service_);
    Peer peer("Peer");
    QVERIFY(peer.ready());
    TMidiOutput output(*service_);
    TMidiInput input(*service_);

    const int peerPort = static_cast<int>(SystemPorts.size());
    QCOMPARE(countedBefore.NumDevs(), peerPort);
    QCOMPARE(output.NumDevs(), peerPort + 1);
    QCOMPARE(input.NumDevs(), peerPort + 1);
    QVERIFY_THROWS_EXCEPTION(MidiError, countedBefore.setDeviceID(peerPort));
    output.setDeviceID(peerPort);
    QVERIFY(output.ProductName().rfind("Peer:Peer ", 0) == 0);
    const std::string peerOutput = output.ProductName();
    TMidiOutput connected(*service_);
    connected.setDeviceID(peerPort);
    connected.Open();
    connected.PutShort(0xB0, 0x62, 0x15);

    peer.kill();
    QTRY_COMPARE_WITH_TIMEOUT(service_->outputPorts(), SystemPorts, 30000);

    // Open when it left: the next send says it has gone away.
    try {
        connected.PutShort(0xB0, 0x06, 0x40);
        QFAIL("a send to a port that has gone away went through");
    } catch (const MidiError& e) {
        QVERIFY2(std::string(e.what()).find("has gone away") != std::string::npos, e.what());
    }

    // Selected before it left: the opening fails silently, and the next send says why.
    output.Open();
    QVERIFY(!output.isOpen());
    try {
        output.PutShort(0xB0, 0x62, 0x15);
        QFAIL("a send on a port that failed to open went through");
    } catch (const MidiError& e) {
        QVERIFY2(std::string(e.what()).find(peerOutput) != std::string::npos, e.what());
    }
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openOutput(peerOutput));

    for (auto select : {std::function<void()>([&] { output.setDeviceID(peerPort); }),
                        std::function<void()>([&] { input.setDeviceID(peerPort); })}) {
        try {
            select();
            QFAIL("a port that left could be selected");
        } catch (const MidiError& e) {
            QCOMPARE(std::string(e.what()), "Invalid device ID");
        }
    }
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

    std::unique_ptr<SequencerProbe> probe;
    std::unique_ptr<RawDevice> raw;
    if (rawDevice < 0) {
        probe = std::make_unique<SequencerProbe>(QRegularExpression("^" + QRegularExpression::escape(port) + "$"));
        QVERIFY(probe->subscribed());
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
    QCOMPARE(output.ProductName(), "Vantrel");
    output.Open();
    QVERIFY(output.isOpen());
    output.PutShort(0xB0, 0x62, 0x15); // nobody listens yet: not an error

    const QRegularExpression defaultPort("^Vantrel:Vantrel \\d+:\\d+$");
    SequencerProbe first(defaultPort), second(defaultPort);
    QVERIFY(first.subscribed() && second.subscribed());
    for (const Bytes& m : NrpnAndInit)
        output.PutShort(m[0], m[1], m[2]);

    QTRY_COMPARE_WITH_TIMEOUT(first.messages(), NrpnAndInit, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(second.messages(), NrpnAndInit, 30000);
}

void AlsaMidiTest::inputArrivesOnGuiThreadWithoutClockOrSensing()
{
    TMidiInput input(*service_);
    input.setDeviceID(indexOf(service_->inputPorts(), virMidi(1)));
    input.Open();
    QVERIFY(input.isOpen());
    input.Start();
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
    std::vector<Bytes> received;
    while (auto event = input.GetMidiEvent())
        received.push_back(event->MidiMessage == 0xF0 ? event->Sysex : Bytes{event->MidiMessage, event->Data1, event->Data2});
    const std::vector<Bytes> expected = {{0xB0, 0x62, 0x15}, sysex, {0xFA, 0, 0}};
    QCOMPARE(received, expected);
}

void AlsaMidiTest::closeDropsQueueAndReopenDeliversNothingStale()
{
    TMidiInput input(*service_);
    input.setDeviceID(indexOf(service_->inputPorts(), virMidi(2)));
    input.Open();
    input.Start();
    RawDevice raw(2, O_WRONLY);
    // Fewer than a sequencer client holds (200 events): past that the kernel drops them all,
    // and VirMIDI holds back the rest of the burst until its next write.
    Bytes burst;
    for (int i = 0; i < 150; ++i)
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

void AlsaMidiTest::failedSendsAndOpeningsRaise()
{
    TMidiOutput output(*service_);
    output.setDeviceID(indexOf(service_->outputPorts(), MidiThrough));
    QVERIFY_THROWS_EXCEPTION(MidiError, output.PutShort(0xB0, 0x62, 0x15));
    output.Open();
    output.PutShort(0xB0, 0x62, 0x15);
    output.Close();
    QVERIFY_THROWS_EXCEPTION(MidiError, output.PutShort(0xB0, 0x62, 0x15));

    // RtMidi only warns about a message the sequencer cannot take.
    const auto link = service_->openOutput(MidiThrough);
    const std::uint8_t incomplete[] = {0xB0, 0x62};
    QVERIFY_THROWS_EXCEPTION(MidiError, link->send(incomplete, sizeof incomplete));

    NullReceiver receiver;
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openOutput("No Such Port 99:0"));
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openInput("No Such Port 99:0", receiver));

    // A port opens once, as with the other services; once closed, it opens again.
    auto input = service_->openInput(virMidi(3), receiver);
    QVERIFY_THROWS_EXCEPTION(MidiError, service_->openInput(virMidi(3), receiver));
    input.reset();
    input = service_->openInput(virMidi(3), receiver);
}

QTEST_GUILESS_MAIN(AlsaMidiTest)
#include "AlsaMidiTest.moc"
