// TMidiInput on the JACK service: what a peer sends into the chosen port reaches the queue and
// the GUI thread.

#include "JackTestSupport.h"
#include "MidiIn.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

class JackInputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        jack_.start();
    }

    void cleanup() { jack_.reportFailure(); }
    void cleanupTestCase() { jack_.stop(); }

    void messagesReachTheGuiThread()
    {
        TestPeer keyboard("keyboard");
        QVERIFY(keyboard.isOpen());
        TMidiInput input(*jack_.service);
        const int id = indexOf(jack_.service->inputPorts(), keyboard.sourceName());
        QVERIFY(id >= 0);
        input.setDeviceID(id);
        QCOMPARE(input.ProductName(), keyboard.sourceName());
        input.Open();
        QVERIFY(input.isOpen());
        input.Start();

        std::vector<TMyMidiEvent> events;
        bool allOnGuiThread = true;
        connect(&input, &TMidiInput::OnMidiInput, this, [&] {
            allOnGuiThread = allOnGuiThread && QThread::currentThread() == thread();
            while (auto event = input.GetMidiEvent())
                events.push_back(std::move(*event));
        });

        const Bytes dump = sysex(6000); // queued as a 4096-byte piece and the rest
        QVERIFY(keyboard.send({{0xF8}, {0x90, 0x3C, 0x64}, {0xFE}, {0xFA}, dump, {0xF8}, {0xB0, 0x07, 0x64}}));
        QTRY_COMPARE(events.size(), std::size_t(5));
        QVERIFY(allOnGuiThread);

        QCOMPARE(int(events[0].MidiMessage), 0x90);
        QCOMPARE(int(events[0].Data1), 0x3C);
        QCOMPARE(int(events[0].Data2), 0x64);
        QCOMPARE(int(events[1].MidiMessage), 0xFA); // MIDI Start
        QCOMPARE(int(events[2].MidiMessage), 0xF0);
        QCOMPARE(events[2].Sysex.size(), std::size_t(TMidiInput::DefaultSysexBufferSize));
        QCOMPARE(int(events[3].MidiMessage), 0xF0);
        Bytes joined = events[2].Sysex;
        joined.insert(joined.end(), events[3].Sysex.begin(), events[3].Sysex.end());
        QVERIFY(joined == dump);
        QCOMPARE(int(events[4].MidiMessage), 0xB0);
        QCOMPARE(int(events[4].Data2), 0x64);
        QVERIFY(events[0].Time > 0);

        // A later message carries a later JACK time; clock and active sensing never queue.
        QTest::qWait(20);
        QVERIFY(keyboard.send({{0xFE}, {0x80, 0x3C, 0x00}, {0xF8}}));
        QTRY_COMPARE(events.size(), std::size_t(6));
        QCOMPARE(int(events[5].MidiMessage), 0x80);
        QVERIFY(events[5].Time > events[4].Time);
        QTest::qWait(50);
        QCOMPARE(events.size(), std::size_t(6));
        QCOMPARE(input.droppedCount(), std::uint64_t(0));
    }

    void closeDropsWhatWasQueued()
    {
        TestPeer keyboard("keys");
        QVERIFY(keyboard.isOpen());
        TMidiInput input(*jack_.service);
        input.setDeviceID(indexOf(jack_.service->inputPorts(), keyboard.sourceName()));
        input.Open();
        input.Start();
        QSignalSpy notified(&input, &TMidiInput::OnMidiInput);

        QVERIFY(keyboard.send({{0x90, 0x40, 0x7F}, {0x90, 0x41, 0x7F}, {0x90, 0x42, 0x7F}}));
        QTRY_COMPARE(input.MessageCount(), 3); // nobody takes them
        input.Close();
        QVERIFY(!input.isOpen());
        QCOMPARE(input.MessageCount(), 0);
        QVERIFY(input.GetMidiEvent() == nullptr);

        // Closed: what the peer sends now reaches nobody, and no notification is raised.
        const int before = notified.count();
        QVERIFY(keyboard.send({{0x90, 0x43, 0x7F}}));
        QTest::qWait(50);
        QCOMPARE(input.MessageCount(), 0);
        QCOMPARE(notified.count(), before);
    }

    // An input that is opened and closed while the peer keeps sending: the worker stops cleanly.
    void reopeningWhileMessagesFlow()
    {
        TestPeer keyboard("stream");
        QVERIFY(keyboard.isOpen());
        TMidiInput input(*jack_.service);
        input.setDeviceID(indexOf(jack_.service->inputPorts(), keyboard.sourceName()));
        std::atomic<bool> sending{true};
        std::thread sender([&] {
            while (sending)
                keyboard.send({{0x90, 0x3C, 0x40}, {0x80, 0x3C, 0x00}}, 500);
        });
        const auto joinSender = qScopeGuard([&] {
            sending = false;
            sender.join();
        });
        for (int round = 0; round < 20; ++round) {
            input.Open();
            QVERIFY(input.isOpen());
            input.Start();
            QTest::qWait(5);
            input.Close();
            QCOMPARE(input.MessageCount(), 0);
        }
    }

private:
    JackServiceFixture jack_;
};

QTEST_GUILESS_MAIN(JackInputTest)
#include "tst_JackInput.moc"
