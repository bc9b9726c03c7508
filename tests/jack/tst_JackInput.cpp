// SPDX-License-Identifier: GPL-3.0-or-later
// TMidiInput on the JACK service: what a peer sends into the chosen port reaches the queue and
// the GUI thread.

#include "JackTestSupport.h"
#include "MidiIn.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Stops in its first receive() until released; counts what it is given.
struct StalledReceiver : MidiReceiver {
    std::atomic<bool> stalled{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<bool> allWhole{true};
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;

    void receive(const std::uint8_t* message, std::size_t size, double) override
    {
        allWhole = allWhole && Bytes(message, message + size) == sysex(6000);
        if (!stalled.exchange(true)) {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return go; });
        }
        ++received;
    }
    void lost(std::uint64_t messages) override { dropped += messages; }
    void sourceGone() override {}
    void release()
    {
        std::lock_guard lock(mutex);
        go = true;
        released.notify_all();
    }
};

} // namespace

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
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(keyboard), 10000);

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
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(keyboard), 10000);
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

    // An input that is opened and closed while the peer keeps sending: each opening hears the
    // peer, and each closing stops the worker and leaves nothing queued.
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
            QTRY_VERIFY(input.MessageCount() >= 2);
            const auto first = input.GetMidiEvent();
            QVERIFY(first);
            QVERIFY(first->MidiMessage == 0x90 || first->MidiMessage == 0x80);
            input.Close();
            QCOMPARE(input.MessageCount(), 0);
        }
        QCOMPARE(input.droppedCount(), std::uint64_t(0));
    }

    // After the input changes, only the new source is heard: nothing the old one sent, even
    // what was still on its way, reaches the queue.
    void changingTheInputHearsOnlyTheNewSource()
    {
        TestPeer oldSource("oldkeys");
        TestPeer newSource("newkeys");
        QVERIFY(oldSource.isOpen() && newSource.isOpen());
        TMidiInput input(*jack_.service);
        input.setDeviceID(indexOf(jack_.service->inputPorts(), oldSource.sourceName()));
        input.Open();
        input.Start();
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(oldSource), 10000);
        QVERIFY(oldSource.send({{0x90, 0x01, 0x01}}));
        QTRY_COMPARE(input.MessageCount(), 1);

        QVERIFY(oldSource.send({{0x90, 0x02, 0x02}}));
        input.Close();
        input.setDeviceID(indexOf(jack_.service->inputPorts(), newSource.sourceName()));
        input.Open();
        input.Start();
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(newSource), 10000);
        QVERIFY(oldSource.send({{0x90, 0x03, 0x03}}));
        QVERIFY(newSource.send({{0x90, 0x04, 0x04}}));
        QTRY_COMPARE(input.MessageCount(), 1);
        QTest::qWait(50); // nothing more arrives
        QCOMPARE(input.MessageCount(), 1);
        QCOMPARE(int(input.GetMidiEvent()->Data1), 0x04);
    }

    // What a patchbay connects to "MIDI in" is heard beside the chosen port while an input is
    // open, in the order sent; while none is, nothing is.
    void patchbayConnectionIsHeardWhileAnInputIsOpen()
    {
        TestPeer sequencer("patched");
        TestPeer keyboard("chosen");
        QVERIFY(sequencer.isOpen() && keyboard.isOpen());
        const std::string ownOut = jack_.service->defaultOutputName();
        QVERIFY(sequencer.connect(sequencer.sourceName(), ownOut.substr(0, ownOut.rfind(':')) + ":MIDI in"));
        TMidiInput input(*jack_.service);
        input.setDeviceID(indexOf(jack_.service->inputPorts(), keyboard.sourceName()));
        input.Open();
        input.Start();
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(keyboard), 10000);
        QVERIFY(sequencer.send({{0xFA}}));
        QVERIFY(keyboard.send({{0xFB}}));
        QTRY_COMPARE(input.MessageCount(), 2);
        QCOMPARE(int(input.GetMidiEvent()->MidiMessage), 0xFA);
        QCOMPARE(int(input.GetMidiEvent()->MidiMessage), 0xFB);

        input.Close();
        QVERIFY(sequencer.send({{0xFA}}));
        QTRY_VERIFY_WITH_TIMEOUT(!feedsMidiIn(keyboard), 10000);
        input.Open();
        input.Start();
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(keyboard), 10000);
        QVERIFY(sequencer.send({{0xFC}}));
        QTRY_COMPARE(input.MessageCount(), 1);
        QCOMPARE(int(input.GetMidiEvent()->MidiMessage), 0xFC);
    }

    // The source going away closes the input quietly: no notification, nothing queued, and
    // the input can be chosen and opened again on another port. Meanwhile its choice stays.
    void sourceGoingAwayClosesTheInput()
    {
        auto leaving = std::make_unique<TestPeer>("leaving");
        TestPeer staying("staying");
        QVERIFY(leaving->isOpen() && staying.isOpen());
        TMidiInput input(*jack_.service);
        const int stayingId = indexOf(jack_.service->inputPorts(), staying.sourceName()); // counted now
        input.setDeviceID(indexOf(jack_.service->inputPorts(), leaving->sourceName()));
        input.Open();
        input.Start();
        QVERIFY(input.isOpen());
        QSignalSpy notified(&input, &TMidiInput::OnMidiInput);

        leaving.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!input.isOpen(), 10000);
        QCOMPARE(input.MessageCount(), 0);
        QCOMPARE(notified.count(), 0);

        input.setDeviceID(stayingId);
        input.Open();
        input.Start();
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(staying), 10000);
        QVERIFY(staying.send({{0xFA}}));
        QTRY_COMPARE(input.MessageCount(), 1);
    }

    // The server stalls (SIGSTOP) while the input closes, for longer than a close waits for the
    // process cycle: the input still opens again, on the same port or another, and hears it.
    void aStallWhileClosingLeavesTheInputUsable()
    {
        TestPeer first("stallA");
        TestPeer second("stallB");
        QVERIFY(first.isOpen() && second.isOpen());
        const auto thaw = qScopeGuard([this] { jack_.server.resume(); });
        // What the peer sends before the connection is made (after the calls queued while the
        // server was stopped) is lost: only then does it send.
        TMidiInput input(*jack_.service);
        for (int round = 0; round < 4; ++round) {
            TestPeer& peer = round % 2 ? second : first;
            input.setDeviceID(indexOf(jack_.service->inputPorts(), peer.sourceName()));
            input.Open();
            input.Start();
            QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(peer), 10000);
            QVERIFY(peer.send({{0xFA}}));
            QTRY_COMPARE(input.MessageCount(), 1);
            jack_.server.pause();
            input.Close();
            if (round >= 2) { // opened again while the server is still stopped
                input.setDeviceID(indexOf(input.portNames(), second.sourceName()));
                input.Open();
                input.Close();
            }
            QTest::qWait(700); // past the bound of the close's wait
            jack_.server.resume();
        }
        input.setDeviceID(indexOf(input.portNames(), first.sourceName()));
        input.Open();
        input.Start();
        QVERIFY(input.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(first), 10000);
        QVERIFY(first.send({{0x90, 0x3C, 0x40}}));
        QTRY_COMPARE(input.MessageCount(), 1);
    }

    // More than the queue holds, with nobody taking: the first messages stay queued in order,
    // every other one is counted as dropped.
    void everyMessageQueuedOrCounted()
    {
        TestPeer keyboard("burst");
        QVERIFY(keyboard.isOpen());
        TMidiInput input(*jack_.service);
        input.setDeviceID(indexOf(jack_.service->inputPorts(), keyboard.sourceName()));
        input.Open();
        input.Start();
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(keyboard), 10000);
        constexpr int Batches = 6;
        constexpr int PerBatch = 500; // within one cycle's port buffer
        for (int batch = 0; batch < Batches; ++batch) {
            std::vector<Bytes> messages;
            for (int i = 0; i < PerBatch; ++i) {
                const int n = batch * PerBatch + i;
                messages.push_back({0xB0, std::uint8_t(n % 128), std::uint8_t(n / 128)});
            }
            QVERIFY(keyboard.send(messages));
        }
        QTRY_COMPARE(std::uint64_t(input.MessageCount()) + input.droppedCount(), std::uint64_t(Batches * PerBatch));
        QCOMPARE(input.MessageCount(), input.Capacity());
        for (int n = 0; n < input.Capacity(); ++n) {
            const auto event = input.GetMidiEvent();
            QCOMPARE(int(event->Data1), n % 128);
            QCOMPARE(int(event->Data2), n / 128);
        }
    }

    // A receiver that does not keep up: what the service's buffer cannot take is reported
    // through lost(), so that every message sent is either received or counted, and a dump
    // that came in pieces counts once.
    void serviceDropsAreReported_data()
    {
        QTest::addColumn<std::size_t>("piece");
        QTest::newRow("dumps whole") << std::size_t(6000);
        QTest::newRow("dumps in pieces") << std::size_t(1000);
    }
    void serviceDropsAreReported()
    {
        QFETCH(std::size_t, piece);
        TestPeer keyboard("dumps");
        QVERIFY(keyboard.isOpen());
        StalledReceiver receiver;
        auto link = jack_.service->openInput(keyboard.sourceName(), receiver);
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(keyboard), 10000);
        const Bytes dump = sysex(6000);
        std::vector<Bytes> pieces;
        for (std::size_t at = 0; at < dump.size(); at += piece)
            pieces.emplace_back(dump.begin() + at, dump.begin() + std::min(dump.size(), at + piece));

        // One dump to stall the worker in receive(), then more than the buffer holds.
        QVERIFY(keyboard.send(pieces));
        QTRY_VERIFY(receiver.stalled);
        constexpr int Dumps = 40;
        for (int i = 0; i < Dumps; ++i)
            QVERIFY(keyboard.send(pieces));
        receiver.release();
        QTRY_COMPARE(receiver.received + receiver.dropped, std::uint64_t(Dumps + 1));
        QVERIFY2(receiver.dropped > 0, "the buffer should have overflowed");
        QVERIFY(receiver.allWhole);
        link.reset();
        QCOMPARE(receiver.received + receiver.dropped, std::uint64_t(Dumps + 1));
    }

    // A system-exclusive message that never ends (15 MB of data after its F0, in events of
    // 1000 bytes): it is dropped once and counted as lost, memory stays flat, and the Start
    // behind it is queued as ever.
    void endlessSysexKeepsMemoryFlat()
    {
        TestPeer flooder("endless");
        QVERIFY(flooder.isOpen());
        TMidiInput input(*jack_.service);
        input.setDeviceID(indexOf(jack_.service->inputPorts(), flooder.sourceName()));
        input.Open();
        input.Start();
        QVERIFY(input.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(flooder), 10000);

        const Bytes data(1000, 0x55);
        Bytes start = data;
        start.front() = 0xF0;
        QVERIFY(flooder.send({start, data})); // the paths the flood takes, warmed up
        const long before = residentKiB();
        constexpr int Batches = 750;
        constexpr int PerBatch = 20; // 20 KB a cycle, within the port buffer
        for (int batch = 0; batch < Batches; ++batch)
            QVERIFY(flooder.send(std::vector<Bytes>(PerBatch, data)));
        QVERIFY(flooder.send({{0xFA}}));
        QTRY_COMPARE(input.MessageCount(), 1);
        const long after = residentKiB();
        qInfo("resident %ld KiB before, %ld KiB after 15 MB of one message", before, after);

        QCOMPARE(int(input.GetMidiEvent()->MidiMessage), 0xFA);
        QCOMPARE(input.droppedCount(), std::uint64_t(1));
#ifndef VANTREL_SANITIZED
        QVERIFY2(after - before < 4 * 1024, qPrintable(QString("%1 KiB before, %2 KiB after").arg(before).arg(after)));
#endif
    }

private:
    JackServiceFixture jack_;
};

QTEST_GUILESS_MAIN(JackInputTest)
#include "tst_JackInput.moc"
