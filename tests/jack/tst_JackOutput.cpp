// SPDX-License-Identifier: GPL-3.0-or-later
// TMidiOutput on the JACK service, against a private JACK server and a test peer.

#include "JackTestSupport.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "MidiErrors.h"

#include <QTest>

namespace {

// The MIDI ports of `client` as another client sees them, sorted.
std::vector<std::string> portsOf(const TestPeer& viewer, const std::string& client)
{
    std::vector<std::string> ports;
    for (const std::string& port : viewer.midiPorts())
        if (clientOf(port) == client)
            ports.push_back(port);
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace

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

        QVERIFY(contains(listener.midiPorts(JackPortIsOutput), port)); // there before any opening
        out.Open();
        QVERIFY(out.isOpen());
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
        QVERIFY(contains(listener.midiPorts(JackPortIsOutput), port));
        QCOMPARE(listener.connectionsOf(port), std::vector<std::string>{listener.sinkName()});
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

        // Our two ports exist for everybody else...
        QCOMPARE(portsOf(peer, self), (std::vector<std::string>{self + ":MIDI in", self + ":MIDI out"}));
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
        // Still counted: chosen, it is waited for.
        counted.setDeviceID(id);
        counted.Open();
        QVERIFY(!counted.isOpen());
        QCOMPARE(midiErrorOf([&] { counted.PutShort(0xB0, 0x62, 0x15); }),
                 std::optional<std::string>(midi_errors::outputAbsent(port)));
        QCOMPARE(midiErrorOf([&] { counted.setDeviceID(counted.NumDevs()); }),
                 std::optional<std::string>(midi_errors::InvalidDeviceId));

        // The notification comes from JACK's notification thread: allow it a moment.
        std::optional<std::string> error;
        QTRY_VERIFY_WITH_TIMEOUT((error = midiErrorOf([&] { linked.PutShort(0xB0, 0x06, 0x40); })).has_value(), 10000);
        QCOMPARE(*error, midi_errors::outputAbsent(port));
        QCOMPARE(midiErrorOf([&] { linked.PutShort(0xB0, 0x26, 0x7F); }), error);
        linked.Close();
    }

    // A synth that quits and starts again under the same name between two counts: the output
    // chosen before says it is absent; its link is broken, so the next count opens the port
    // again, and the new synth is reached with no choice made.
    void restartedPeerIsChosenAgain()
    {
        auto synth = std::make_unique<TestPeer>("phoenix");
        QVERIFY(synth->isOpen());
        const std::string port = synth->sinkName();
        TMidiOutput out(*jack_.service);
        const int id = indexOf(jack_.service->outputPorts(), port);
        out.setDeviceID(id);
        out.Open();
        out.PutShort(0xB0, 0x62, 0x01);
        QVERIFY(synth->waitForBytes(3));

        synth.reset();
        synth = std::make_unique<TestPeer>("phoenix");
        QVERIFY(synth->isOpen());
        std::optional<std::string> error;
        QTRY_VERIFY_WITH_TIMEOUT((error = midiErrorOf([&] { out.PutShort(0xB0, 0x62, 0x02); })).has_value(), 10000);
        QCOMPARE(*error, midi_errors::outputAbsent(port));

        QCOMPARE(out.Recount(id), indexOf(jack_.service->outputPorts(), port));
        QVERIFY(out.isOpen());
        out.PutShort(0xB0, 0x62, 0x03);
        QVERIFY(synth->waitForBytes(3));
        QTest::qWait(20);
        QCOMPARE(synth->received(), (Bytes{0xB0, 0x62, 0x03}));
    }

    // Whatever is chosen, the program has the same two ports, and "MIDI out" is connected to
    // the chosen port alone.
    void portNamesStayThroughChoices()
    {
        TestPeer a("first");
        TestPeer b("second");
        QVERIFY(a.isOpen() && b.isOpen());
        const std::string self = clientOf(jack_.service->defaultOutputName());
        const std::vector<std::string> ours = {self + ":MIDI in", self + ":MIDI out"};
        QCOMPARE(portsOf(a, self), ours);

        TMidiOutput out(*jack_.service);
        TMidiInput in(*jack_.service);
        const std::vector<std::string> outputs = {a.sinkName(), b.sinkName(), {}};
        const std::vector<std::string> inputs = {a.sourceName(), b.sourceName()};
        for (int round = 0; round < 120; ++round) {
            const std::string& output = outputs[round % outputs.size()];
            out.Close();
            out.setDeviceID(output.empty() ? TMidiOutput::DefaultRoute : indexOf(jack_.service->outputPorts(), output));
            out.Open();
            QVERIFY(out.isOpen());
            const std::string& input = inputs[round % inputs.size()];
            in.Close();
            in.setDeviceID(indexOf(jack_.service->inputPorts(), input));
            in.Open();
            QVERIFY(in.isOpen());

            // Connections are made and removed off the caller's thread, in order.
            QCOMPARE(portsOf(a, self), ours);
            QTRY_COMPARE(a.connectionsOf(self + ":MIDI out"),
                         output.empty() ? std::vector<std::string>{} : std::vector<std::string>{output});
            QTRY_COMPARE(a.connectionsOf(self + ":MIDI in"), std::vector<std::string>{input});
        }
        out.Close();
        in.Close();
        QTRY_COMPARE(a.connectionsOf(self + ":MIDI out"), std::vector<std::string>{});
        QTRY_COMPARE(a.connectionsOf(self + ":MIDI in"), std::vector<std::string>{});
    }

    // Each message goes out once: in the cycle after it was sent, and never again when the
    // output closes right after (the port buffer is cleared every cycle).
    void sendThenCloseDeliversEachMessageOnce()
    {
        TestPeer synth("once");
        QVERIFY(synth.isOpen());
        TMidiOutput out(*jack_.service);
        const int id = indexOf(jack_.service->outputPorts(), synth.sinkName());
        Bytes expected;
        for (int round = 0; round < 300; ++round) {
            out.setDeviceID(id);
            out.Open();
            QVERIFY(out.isOpen());
            const Bytes message = {std::uint8_t(0xB0 | (round % 16)), std::uint8_t(round % 128), std::uint8_t(round / 128)};
            out.PutShort(message[0], message[1], message[2]);
            expected.insert(expected.end(), message.begin(), message.end());
            out.Close();
        }
        QVERIFY(synth.waitForBytes(expected.size()));
        QTest::qWait(50); // nothing more arrives
        QCOMPARE(synth.received(), expected);
    }

    // What was sent to one port and had not yet gone out when the output closed goes to that
    // port, never to the one chosen next.
    void closeThenOpenKeepsMessagesWithTheirPort()
    {
        TestPeer before("before");
        TestPeer after("after");
        QVERIFY(before.isOpen() && after.isOpen());
        TMidiOutput out(*jack_.service);
        out.setDeviceID(indexOf(jack_.service->outputPorts(), before.sinkName()));
        out.Open();
        Bytes burst; // several cycles' worth
        for (int i = 0; i < 6000; ++i) {
            const Bytes message = {0xB0, std::uint8_t(i % 128), std::uint8_t((i / 128) % 128)};
            out.PutShort(message[0], message[1], message[2]);
            burst.insert(burst.end(), message.begin(), message.end());
        }
        out.Close();
        out.setDeviceID(indexOf(jack_.service->outputPorts(), after.sinkName()));
        out.Open();
        out.PutShort(0xB1, 0x63, 0x7F);
        out.Close();

        QVERIFY(before.waitForBytes(burst.size()));
        QVERIFY(after.waitForBytes(3));
        QTest::qWait(50);
        QVERIFY(before.received() == burst);
        QCOMPARE(after.received(), (Bytes{0xB1, 0x63, 0x7F}));
    }

    // Connections that another program made to "MIDI out" are not ours to remove: one to a
    // listener of its own, and one to the very port the user then chooses.
    void othersConnectionsSurviveChoices()
    {
        TestPeer listener("patchbay");
        TestPeer a("synthA");
        TestPeer b("synthB");
        QVERIFY(listener.isOpen() && a.isOpen() && b.isOpen());
        const std::string outPort = jack_.service->defaultOutputName();
        QVERIFY(listener.connect(outPort, listener.sinkName()));
        QVERIFY(listener.connect(outPort, a.sinkName()));

        TMidiOutput out(*jack_.service);
        Bytes all;
        for (const std::string& port : {a.sinkName(), b.sinkName(), a.sinkName()}) {
            out.Close();
            out.setDeviceID(indexOf(jack_.service->outputPorts(), port));
            out.Open();
            QVERIFY(out.isOpen());
            out.PutShort(0xB0, 0x62, std::uint8_t(all.size() / 3));
            all.insert(all.end(), {0xB0, 0x62, std::uint8_t(all.size() / 3)});
        }
        out.Close();
        QCOMPARE(listener.connectionsOf(outPort), (std::vector<std::string>{listener.sinkName(), a.sinkName()}));

        // The listener heard everything; A, connected all along, too; B only while chosen.
        QVERIFY(listener.waitForBytes(all.size()) && a.waitForBytes(all.size()) && b.waitForBytes(3));
        QTest::qWait(20);
        QCOMPARE(listener.received(), all);
        QCOMPARE(a.received(), all);
        QCOMPARE(b.received(), Bytes(all.begin() + 3, all.begin() + 6));
    }

private:
    JackServiceFixture jack_;
};

QTEST_GUILESS_MAIN(JackOutputTest)
#include "tst_JackOutput.moc"
