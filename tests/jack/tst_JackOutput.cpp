// TMidiOutput on the JACK service, against a private JACK server and a test peer.

#include "JackTestSupport.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "PortList.h"

#include <QTest>


class JackOutputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        jack_.start();
        QVERIFY(jack_.service && jack_.service->name() == "JACK");
    }

    void cleanup() { jack_.reportFailure(); }
    void cleanupTestCase() { jack_.stop(); }

    void controlChangesArriveInOrder()
    {
        TestPeer synth("synth");
        QVERIFY(synth.isOpen());
        TMidiOutput out(*jack_.service);
        const int id = indexOf(jack_.service->outputPorts(), synth.sinkName());
        QVERIFY(id >= 0);
        out.setDeviceID(id);
        QCOMPARE(out.ProductName(), synth.sinkName());
        out.Open();
        QVERIFY(out.isOpen());

        Bytes expected;
        auto put = [&](std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
            out.PutShort(status, data1, data2);
            expected.insert(expected.end(), {status, data1, data2});
        };
        put(0xB2, 0x63, 0x7F); // the init message
        for (std::uint8_t group = 0; group < 20; ++group) {
            put(0xB0, 0x62, 0x15 + group);
            put(0xB0, 0x06, 0x40);
            put(0xB0, 0x26, 0x7F);
        }
        QVERIFY(synth.waitForBytes(expected.size()));
        QTest::qWait(20); // nothing more arrives
        QCOMPARE(synth.received(), expected);
    }

    // More messages than one cycle's port buffer holds (some 2 700 short events in 32 KiB),
    // all sent while the server is frozen: the rest goes out first in the following cycles.
    void burstArrivesCompleteAndInOrder()
    {
        TestPeer synth("burst");
        QVERIFY(synth.isOpen());
        TMidiOutput out(*jack_.service);
        out.setDeviceID(indexOf(jack_.service->outputPorts(), synth.sinkName()));
        out.Open();
        QVERIFY(out.isOpen());

        constexpr int Messages = 6000;
        Bytes expected;
        jack_.server.pause();
        for (int i = 0; i < Messages; ++i) {
            const Bytes message = {std::uint8_t(0xB0 | (i % 16)), std::uint8_t(i % 128), std::uint8_t((i / 128) % 128)};
            out.PutShort(message[0], message[1], message[2]);
            expected.insert(expected.end(), message.begin(), message.end());
        }
        jack_.server.resume();

        QVERIFY(synth.waitForBytes(expected.size()));
        QTest::qWait(20);
        QCOMPARE(synth.received().size(), expected.size());
        QVERIFY(synth.received() == expected);
        QVERIFY2(synth.cyclesWithInput() >= 2, "the burst should have needed several cycles");
        qInfo("burst of %d messages: %d cycles, at most %d events in one", Messages, synth.cyclesWithInput(),
              synth.mostEventsInOneCycle());
    }

    void defaultRouteIsAPortOthersConnectTo()
    {
        TestPeer listener("listener");
        QVERIFY(listener.isOpen());
        TMidiOutput out(*jack_.service);
        QCOMPARE(out.DeviceID(), TMidiOutput::DefaultRoute);
        const std::string port = jack_.service->defaultOutputName();
        QCOMPARE(out.ProductName(), port);
        QCOMPARE(port, uniqueClientName("Vantrel") + ":MIDI out");

        QVERIFY(!contains(listener.midiPorts(JackPortIsOutput), port)); // registered by Open only
        out.Open();
        QVERIFY(out.isOpen());
        QVERIFY(contains(listener.midiPorts(JackPortIsOutput), port));
        const Bytes early = {0xB0, 0x62, 0x01};
        QVERIFY(!midiErrorOf([&] { out.PutShort(early[0], early[1], early[2]); })); // nobody listens yet

        QVERIFY(listener.connect(port, listener.sinkName()));
        const Bytes expected = {0xB2, 0x63, 0x7F, 0xB0, 0x62, 0x15, 0xB0, 0x06, 0x40, 0xB0, 0x26, 0x7F};
        out.PutShort(0xB2, 0x63, 0x7F);
        out.PutShort(0xB0, 0x62, 0x15);
        out.PutShort(0xB0, 0x06, 0x40);
        out.PutShort(0xB0, 0x26, 0x7F);
        QVERIFY(listener.waitForBytes(expected.size()));
        QTest::qWait(20);
        Bytes got = listener.received();
        // The early message went out into the void, unless no cycle ran before the connection.
        if (got.size() == early.size() + expected.size() && std::equal(early.begin(), early.end(), got.begin()))
            got.erase(got.begin(), got.begin() + early.size());
        QCOMPARE(got, expected);

        out.Close();
        QTRY_VERIFY(!contains(listener.midiPorts(JackPortIsOutput), port));
    }

    void ownPortsAreNeverListed()
    {
        TestPeer peer("peer");
        QVERIFY(peer.isOpen());
        const std::string self = clientOf(jack_.service->defaultOutputName());

        TMidiOutput viaDefault(*jack_.service);
        viaDefault.Open();
        TMidiOutput viaPeer(*jack_.service);
        viaPeer.setDeviceID(indexOf(jack_.service->outputPorts(), peer.sinkName()));
        viaPeer.Open();
        TMidiInput input(*jack_.service);
        input.setDeviceID(indexOf(jack_.service->inputPorts(), peer.sourceName()));
        input.Open();
        QVERIFY(viaDefault.isOpen() && viaPeer.isOpen() && input.isOpen());

        // Our three ports exist for everybody else...
        int ours = 0;
        for (const std::string& port : peer.midiPorts())
            ours += clientOf(port) == self;
        QCOMPARE(ours, 3);
        // ...but our own lists show only the others' MIDI ports.
        const auto outputs = jack_.service->outputPorts();
        const auto inputs = jack_.service->inputPorts();
        for (const auto* list : {&outputs, &inputs})
            for (const std::string& port : *list)
                QVERIFY2(clientOf(port) != self, port.c_str());
        QVERIFY(contains(outputs, peer.sinkName()));
        QVERIFY(!contains(outputs, peer.sourceName()));
        QVERIFY(contains(inputs, peer.sourceName()));
        QVERIFY(!contains(inputs, peer.sinkName()));
        QVERIFY(!contains(outputs, "system:playback_1")); // audio
    }

    void peerGoingAway()
    {
        auto goner = std::make_unique<TestPeer>("goner");
        QVERIFY(goner->isOpen());
        const std::string port = goner->sinkName();

        TMidiOutput linked(*jack_.service);
        linked.setDeviceID(indexOf(jack_.service->outputPorts(), port));
        linked.Open();
        QVERIFY(linked.isOpen());
        linked.PutShort(0xB0, 0x62, 0x15);
        TMidiOutput counted(*jack_.service);
        const int id = indexOf(jack_.service->outputPorts(), port);
        QVERIFY(id >= 0);

        goner.reset(); // the client exits
        QTRY_VERIFY(!contains(jack_.service->outputPorts(), port));
        QCOMPARE(midiErrorOf([&] { counted.setDeviceID(id); }), std::optional<std::string>(midi_errors::InvalidDeviceId));

        // The notification comes from JACK's notification thread: allow it a moment.
        std::optional<std::string> error;
        QTRY_VERIFY_WITH_TIMEOUT((error = midiErrorOf([&] { linked.PutShort(0xB0, 0x06, 0x40); })).has_value(), 10000);
        QCOMPARE(*error, "The MIDI port \"" + port + "\" has gone away");
        QCOMPARE(midiErrorOf([&] { linked.PutShort(0xB0, 0x26, 0x7F); }), error);
        linked.Close();
    }

    // Several links at once, each delivering only its own messages.
    void linksAreIndependent()
    {
        TestPeer a("left");
        TestPeer b("right");
        TMidiOutput toA(*jack_.service);
        TMidiOutput toB(*jack_.service);
        toA.setDeviceID(indexOf(jack_.service->outputPorts(), a.sinkName()));
        toB.setDeviceID(indexOf(jack_.service->outputPorts(), b.sinkName()));
        toA.Open();
        toB.Open();
        for (std::uint8_t i = 0; i < 50; ++i) {
            toA.PutShort(0xB0, 0x62, i);
            toB.PutShort(0xB1, 0x63, i);
        }
        QVERIFY(a.waitForBytes(150) && b.waitForBytes(150));
        QTest::qWait(20);
        const Bytes gotA = a.received(), gotB = b.received();
        QCOMPARE(gotA.size(), std::size_t(150));
        QCOMPARE(gotB.size(), std::size_t(150));
        for (std::size_t i = 0; i < 50; ++i) {
            QCOMPARE(Bytes(gotA.begin() + 3 * i, gotA.begin() + 3 * i + 3), (Bytes{0xB0, 0x62, std::uint8_t(i)}));
            QCOMPARE(Bytes(gotB.begin() + 3 * i, gotB.begin() + 3 * i + 3), (Bytes{0xB1, 0x63, std::uint8_t(i)}));
        }
    }

private:
    JackServiceFixture jack_;
};

QTEST_GUILESS_MAIN(JackOutputTest)
#include "tst_JackOutput.moc"
