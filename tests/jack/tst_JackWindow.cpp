// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a private JACK server, driven as a user drives it, with a peer client on
// the same server playing the synth (its sink) and the sequencer (its source).

#include "../UserActions.h"
#include "JackTestSupport.h"
#include "JackWindow.h"
#include "MidiErrors.h"
#include "MidiIn.h"
#include "../FullSound.h"
#include "Settings.h"
#include "main.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

using Messages = std::vector<Bytes>;
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Messages)

namespace {

Bytes initBytes(int channel)
{
    return {std::uint8_t(0xB0 | (channel - 1)), 0x63, 0x7F};
}

Bytes joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(const Bytes& message, int times)
{
    Bytes all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), message.begin(), message.end());
    return all;
}

// How many times `message` (a whole 3-byte message) stands in a record of 3-byte messages.
int countOf(const Bytes& record, const Bytes& message)
{
    int count = 0;
    for (std::size_t at = 0; at + 3 <= record.size(); at += 3)
        count += std::equal(message.begin(), message.end(), record.begin() + at);
    return count;
}

} // namespace

class JackWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        std::string why;
        QVERIFY2(server_.start(&why), why.c_str());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo("jackd printed:\n%s", server_.log().c_str());
    }

    void cleanupTestCase() { server_.stop(); }

    void sliderStepReachesTheChosenPort_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<bool>("top");
        QTest::addColumn<Bytes>("expected");
        QTest::newRow("filter at the top, channel 1")
            << 1 << 21 << true << Bytes{0xB0, 0x62, 0x15, 0xB0, 0x06, 0x40, 0xB0, 0x26, 0x7F};
        QTest::newRow("pitch at the bottom, channel 10")
            << 10 << 16 << false << Bytes{0xB9, 0x62, 0x10, 0xB9, 0x06, 0x00, 0xB9, 0x26, 0x00};
        QTest::newRow("reverb at the top, channel 16")
            << 16 << 26 << true << Bytes{0xBF, 0x62, 0x1A, 0xBF, 0x06, 0x41, 0xBF, 0x26, 0x7F};
    }
    void sliderStepReachesTheChosenPort()
    {
        QFETCH(int, channel);
        QFETCH(int, parameter);
        QFETCH(bool, top);
        QFETCH(Bytes, expected);
        TestPeer first("synthA");
        TestPeer chosen("synthB");
        QVERIFY(first.isOpen() && chosen.isOpen());
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), chosen.sinkName()));
        window.channel()->setValue(channel);
        QVERIFY(pick(window.parameters(), parameter));

        QSlider* slider = window.slider();
        const int position = top ? slider->minimum() : slider->maximum();
        std::size_t before = 0;
        if (slider->value() == position) { // a step away first, so that the next one moves
            window.step();
            QVERIFY(chosen.waitForBytes(9));
            before = 9;
        }
        slider->setValue(position);
        window.clickInit(); // marks the end: nothing of the step may come after it
        QVERIFY(chosen.waitForBytes(before + 12));
        const Bytes received = chosen.received();
        QCOMPARE(Bytes(received.begin() + before, received.end()), joined(expected, initBytes(channel)));
        QVERIFY(first.received().empty());
        QVERIFY(window.errors.isEmpty());
    }

    void startFromThePeerSendsInit_data()
    {
        QTest::addColumn<Messages>("batch");
        QTest::addColumn<int>("starts");
        QTest::newRow("start alone") << Messages{{0xFA}} << 1;
        QTest::newRow("starts among notes, clock and sysex")
            << Messages{{0x90, 60, 100}, {0xF8}, {0xFA}, sysex(5000), {0xB0, 7, 100}, {0xFE}, {0xFA}, {0xFB}, {0x80, 60, 0}}
            << 2;
        QTest::newRow("no start") << Messages{{0x90, 60, 100}, {0xF8}, sysex(300), {0xFC}, {0xFB}, {0xFF}} << 0;
    }
    void startFromThePeerSendsInit()
    {
        QFETCH(Messages, batch);
        QFETCH(int, starts);
        TestPeer sequencer("sequencer");
        QVERIFY(sequencer.isOpen());
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), sequencer.sinkName()));
        QVERIFY(pick(window.inputs(), sequencer.sourceName()));
        window.channel()->setValue(5);
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(sequencer), 10000);

        QVERIFY(sequencer.send(batch));
        // A lone Start after the batch: once its init is in, everything the batch caused is too.
        QVERIFY(sequencer.send({{0xFA}}));
        QTRY_VERIFY_WITH_TIMEOUT(sequencer.received().size() >= std::size_t(3 * (starts + 1)), 10000);
        QTest::qWait(20);
        QCOMPARE(sequencer.received(), repeated(initBytes(5), starts + 1));
        QVERIFY(window.errors.isEmpty());
    }

    // A whole sound (16 channels of 27 values) kept from the last run reaches the remembered synth
    // whole and in order as the window opens it, and again after a song start on In; nothing of
    // it is lost on the way.
    void theWholeSoundIsGivenBackWhole()
    {
        TestPeer synth("synth");
        QVERIFY(synth.isOpen());
        JackWindow window(JackWindow::GivenBack);
        const sound::KeptSound sound = fullSound();
        const QString path = window.settingsPath();
        QVERIFY(settings::writeSound([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); },
                                     sound, true));
        {
            QSettings store(path, QSettings::IniFormat);
            store.setValue(settings::OutputDeviceName, QString::fromStdString(synth.sinkName()));
            store.setValue(settings::InputDeviceName, QString::fromStdString(synth.sourceName()));
            store.setValue(settings::InputDevice, 1);
        }
        Bytes whole;
        for (const ShortMessage& m : sound::givingBack(sound, nrpn::AllChannels))
            whole.insert(whole.end(), {m.status, m.data1, m.data2});
        QCOMPARE(whole.size(), std::size_t(16 * (1 + 27 * 3) * 3));

        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        // Sent a turn of the event loop at a time.
        QTRY_VERIFY_WITH_TIMEOUT(synth.received().size() >= whole.size(), 10000);
        QCOMPARE(synth.received(), whole);

        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(synth), 10000);
        QVERIFY(synth.send({{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xFA}}));
        const Bytes songStart = joined(joined(whole, initBytes(1)), whole);
        QTRY_VERIFY_WITH_TIMEOUT(synth.received().size() >= songStart.size(), 10000);
        QTest::qWait(300); // once only
        QCOMPARE(synth.received(), songStart);
        QVERIFY(window.errors.isEmpty());
    }

    // A synth started after the window is listed without a choice of the user's, and the
    // chosen port stays chosen and open meanwhile.
    void aPortRegisteredLaterIsListed()
    {
        TestPeer chosen("synthA");
        QVERIFY(chosen.isOpen());
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), chosen.sinkName()));

        TestPeer later("synthLater");
        QVERIFY(later.isOpen());
        const QString laterPort = QString::fromStdString(later.sinkName());
        QTRY_VERIFY_WITH_TIMEOUT(window.outputs()->findText(laterPort) >= 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(window.inputs()->findText(QString::fromStdString(later.sourceName())) >= 0, 10000);
        QCOMPARE(window.outputs()->currentText(), QString::fromStdString(chosen.sinkName()));
        window.clickInit();
        QVERIFY(chosen.waitForBytes(3));

        QVERIFY(pick(window.outputs(), later.sinkName()));
        window.clickInit();
        QVERIFY(later.waitForBytes(3));
        QCOMPARE(later.received(), initBytes(1));
        QVERIFY(window.errors.isEmpty());
    }

    // The chosen synth's ports are unregistered, and registered again under the same names: the
    // lists keep them as absent items meanwhile and a step says once why it fails; once they are
    // back, the next slider step reaches the synth and its Start is watched, with no choice made.
    void chosenPortsThatGoAndComeBackAreUsedAgain()
    {
        TestPeer other("synthA");
        auto leaving = std::make_unique<TestPeer>("synthB");
        QVERIFY(other.isOpen() && leaving->isOpen());
        const std::string sink = leaving->sinkName();
        const std::string source = leaving->sourceName();
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), sink));
        QVERIFY(pick(window.inputs(), source));
        window.step();
        QVERIFY(leaving->waitForBytes(9));

        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent(source).c_str());
        leaving.reset();
        // The window learns of it from the server's notification; until then steps go nowhere.
        QTRY_VERIFY_WITH_TIMEOUT(window.stepUntilError(), 10000);
        QCOMPARE(window.errors, QStringList{QString::fromStdString(midi_errors::outputAbsent(sink))});
        const QString absentSink = QString::fromStdString(sink) + " (absent)";
        QTRY_COMPARE_WITH_TIMEOUT(window.outputs()->currentText(), absentSink, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.inputs()->currentText(), QString::fromStdString(source) + " (absent)", 10000);

        // Choosing it again keeps waiting, with no error of its own.
        QVERIFY(pick(window.outputs(), absentSink.toStdString()));
        QCOMPARE(window.errors.size(), 1);

        TestPeer back("synthB");
        QVERIFY(back.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(window.outputs()->currentText(), QString::fromStdString(sink), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.inputs()->currentText(), QString::fromStdString(source), 10000);
        window.step();
        QVERIFY(back.waitForBytes(9));
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(back), 10000);
        QVERIFY(back.send({{0xFA}}));
        QTRY_VERIFY_WITH_TIMEOUT(back.received().size() >= 12, 10000); // the window handles the Start
        const Bytes received = back.received();
        QCOMPARE(received.size(), std::size_t(12));
        QCOMPARE(Bytes(received.begin() + 9, received.end()), initBytes(1));
        QVERIFY(other.received().empty());
        QCOMPARE(window.errors.size(), 1);
    }

    // A patchbay removes the connections that the window's choices made, once and then again:
    // each time they are made again with no action of the user's, steps reach the synth and its
    // Start is watched. A step made before the output's is back says so, once.
    void connectionsThatAPatchbayRemovesAreMadeAgain()
    {
        TestPeer synth("cutsynth");
        TestPeer patchbay("patchbay");
        QVERIFY(synth.isOpen() && patchbay.isOpen());
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), synth.sinkName()));
        QVERIFY(pick(window.inputs(), synth.sourceName()));
        const std::string vantrel = uniqueClientName("Vantrel");
        const auto connected = [&] {
            return synth.connectionsOf(synth.sinkName()) == std::vector<std::string>{vantrel + ":MIDI out"}
                   && synth.connectionsOf(synth.sourceName()) == std::vector<std::string>{vantrel + ":MIDI in"};
        };
        QTRY_VERIFY_WITH_TIMEOUT(connected(), 10000);
        std::size_t expected = 0;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(patchbay.disconnect(vantrel + ":MIDI out", synth.sinkName()));
            QVERIFY(patchbay.disconnect(synth.sourceName(), vantrel + ":MIDI in"));
            QTRY_VERIFY_WITH_TIMEOUT(connected(), 10000);
            QCOMPARE(window.outputs()->currentText(), QString::fromStdString(synth.sinkName()));
            window.step();
            QVERIFY(synth.send({{0xFA}}));
            expected += 12;
            QTRY_COMPARE_WITH_TIMEOUT(synth.received().size(), expected, 10000); // the Start needs the event loop
        }
        QVERIFY(window.errors.isEmpty());

        QVERIFY(patchbay.disconnect(vantrel + ":MIDI out", synth.sinkName()));
        QVERIFY(QTest::qWaitFor([&] { return window.stepUntilError() || connected(); }, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(connected(), 10000);
        QVERIFY(window.errors.size() <= 1);
        for (const QString& error : window.errors)
            QCOMPARE(error, QString::fromStdString(midi_errors::outputDisconnected(synth.sinkName())));
        window.step();
        QVERIFY(synth.waitForBytes(expected + 9));
    }

    // Every step of a long drag arrives, whole and in order, across many process cycles.
    void burstArrivesCompleteAndInOrder()
    {
        TestPeer synth("synth");
        QVERIFY(synth.isOpen());
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), synth.sinkName()));
        QVERIFY(pick(window.parameters(), 16)); // pitch: every position its own value

        // Chunks of 2500 groups (7500 messages) each overrun a process cycle's port buffer but
        // stay within the output buffer, so a server starved by a busy machine delays them
        // rather than making the buffer report full (that report has a test of its own).
        constexpr int Steps = 10000;
        constexpr int Chunk = 2500;
        Bytes expected;
        for (int i = 0; i < Steps; ++i) {
            const int position = -5000 + i;
            window.slider()->setValue(position);
            const int word = 8191 - position; // value = max + min - position, plus 8192
            expected.insert(expected.end(), {0xB0, 0x62, 0x10, 0xB0, 0x06, std::uint8_t(word >> 7), 0xB0, 0x26,
                                             std::uint8_t(word & 0x7F)});
            if ((i + 1) % Chunk == 0)
                QVERIFY(synth.waitForBytes(expected.size(), 20000));
        }
        QVERIFY(window.errors.isEmpty());
        window.clickInit(); // marks the end
        expected = joined(expected, initBytes(1));
        QVERIFY(synth.waitForBytes(expected.size()));
        QVERIFY(synth.received() == expected);
    }

    // A peer floods the input with notes and long system-exclusive dumps. The queue stays
    // bounded, the window keeps answering, and Starts that find room are still handled.
    void floodedInputStaysBoundedAndAnswering()
    {
        TestPeer flooder("flooder");
        QVERIFY(flooder.isOpen());
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), flooder.sinkName()));
        QVERIFY(pick(window.inputs(), flooder.sourceName()));
        TMidiInput& input = window.form->midiInput();
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(flooder), 10000);

        // One batch per process cycle: four 6000-byte dumps (two queued pieces each), notes,
        // clock and one Start, 100 messages in all, within one cycle's port buffer.
        Messages batch;
        for (int i = 0; i < 96; ++i) {
            if (i % 24 == 0)
                batch.push_back(sysex(6000));
            batch.push_back(i == 50 ? Bytes{0xFA} : i % 3 ? Bytes{0xF8} : Bytes{0x90, std::uint8_t(i), 100});
        }
        QCOMPARE(batch.size(), std::size_t(100));
        constexpr int Batches = 1000;

        // Warm up the paths the flood takes before measuring.
        QVERIFY(flooder.send(batch));
        QTRY_VERIFY_WITH_TIMEOUT(flooder.received().size() >= 3, 10000);
        QTRY_COMPARE(input.MessageCount(), 0);
        const long residentBefore = residentKiB();

        std::atomic<int> sent{0};
        std::atomic<bool> sendFailed{false};
        std::thread sender([&] {
            for (int i = 0; i < Batches; ++i, ++sent)
                if (!flooder.send(batch))
                    sendFailed = true;
        });
        const auto joinSender = qScopeGuard([&] { sender.join(); });
        const auto flooding = [&] { return sent > 0 && sent < Batches; };

        // The GUI thread meanwhile: a timer, one stall long enough to fill the queue, and a
        // slider step half-way through.
        int ticksDuringFlood = 0;
        bool stalled = false;
        bool steppedDuringFlood = false;
        int deepestQueue = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            deepestQueue = std::max(deepestQueue, input.MessageCount());
            if (!flooding())
                return;
            ++ticksDuringFlood;
            if (!stalled && sent >= Batches / 5) {
                stalled = true;
                QThread::msleep(300);
                deepestQueue = std::max(deepestQueue, input.MessageCount());
            } else if (!steppedDuringFlood && sent >= Batches / 2) {
                steppedDuringFlood = true;
                window.step();
            }
        });
        ticker.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(sent == Batches, 40000);
        ticker.stop();
        QVERIFY(!sendFailed);
        QTRY_COMPARE(input.MessageCount(), 0);
        QTest::qWait(100); // what is still in flight drains

        QVERIFY(stalled);
        QVERIFY2(ticksDuringFlood >= 10, qPrintable(QString::number(ticksDuringFlood)));
        QVERIFY(steppedDuringFlood);
        QVERIFY(deepestQueue <= input.Capacity());
        qInfo("deepest queue %d, dropped %llu", deepestQueue,
              static_cast<unsigned long long>(input.droppedCount()));

        // The step went out whole and in order among the inits, and only inits besides it.
        const Bytes record = flooder.received();
        QCOMPARE(record.size() % 3, std::size_t(0));
        const int inits = countOf(record, initBytes(1));
        QVERIFY(inits >= 1);
        QCOMPARE(int(record.size() / 3), inits + 3);
        Bytes step;
        for (std::size_t at = 0; at < record.size(); at += 3)
            if (record[at + 1] != 0x63)
                step.insert(step.end(), record.begin() + at, record.begin() + at + 3);
        QCOMPARE(step.size(), std::size_t(9));
        QCOMPARE(int(step[1]), 0x62);
        QCOMPARE(int(step[4]), 0x06);
        QCOMPARE(int(step[7]), 0x26);
        QVERIFY(window.errors.isEmpty());

        // After the flood a lone Start is handled as ever.
        QVERIFY(flooder.send({{0xFA}}));
        QTRY_COMPARE(countOf(flooder.received(), initBytes(1)), inits + 1);

        const long residentAfter = residentKiB();
        qInfo("resident %ld KiB before, %ld KiB after the flood", residentBefore, residentAfter);
#ifndef VANTREL_SANITIZED
        // 24 MB of dumps went through; the full queue holds some 5 MB of them at the most.
        QVERIFY2(residentAfter - residentBefore < 16 * 1024,
                 qPrintable(QString("%1 KiB before, %2 KiB after").arg(residentBefore).arg(residentAfter)));
#endif
    }

    // The server stops (SIGSTOP) while the user changes Out: the change returns and the window
    // keeps answering (a timer on its event loop goes on ticking while the server is still
    // stopped); once the server runs again the new choice is connected, and the step made
    // meanwhile reaches it, the old port nothing more. Closing the window and the service on a
    // stopped server returns too: the client's closing gives up after its bound.
    void stoppedServerLeavesTheWindowAnswering()
    {
        TestPeer first("synthA");
        TestPeer second("synthB");
        QVERIFY(first.isOpen() && second.isOpen());
        JackWindow window;
        const std::string why = window.show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window.outputs(), first.sinkName()));
        window.step();
        QVERIFY(first.waitForBytes(9));

        int ticks = 0;
        qint64 longestGapMs = 0;
        QElapsedTimer sinceTick;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (ticks++ > 0)
                longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
            sinceTick.start();
        });
        const auto thaw = qScopeGuard([this] { server_.resume(); });
        server_.pause();
        probe.start(10);
        QVERIFY(pick(window.outputs(), second.sinkName()));
        window.step();
        QTRY_VERIFY(ticks >= 20);
        server_.resume();
        QVERIFY(second.waitForBytes(9));
        QTest::qWait(20);
        QCOMPARE(second.received().size(), std::size_t(9));
        QCOMPARE(first.received().size(), std::size_t(9));
        QVERIFY(window.errors.isEmpty());
        qInfo("longest pause of the event loop while the server was stopped: %lld ms", longestGapMs);

        server_.pause();
        window.form->close();
        window.form.reset();
        window.service.reset();
        server_.resume();
        // The closing given up on finishes now, before this process opens clients again.
        QTRY_VERIFY_WITH_TIMEOUT(!hasPortsOf(first, uniqueClientName("Vantrel")), 10000);
    }

    // The window starts before any JACK server runs, with the choices of an earlier run; the
    // server and the synth start later: the window joins the server by itself, lists its
    // ports, and the remembered ports are chosen, connected and used.
    void aServerThatStartsAfterTheWindowIsJoined()
    {
        const auto sharedServerBack = qScopeGuard([this] { useTestServer(server_.name()); });
        JackServer later;
        const auto report = reportOnFailure(later);
        const std::string vantrel = uniqueClientName("Vantrel");
        std::unique_ptr<MidiService> service = awaitMidiService(
            "no JACK server yet", [] { return true; },
            [vantrel, server = later.name()] { return openJackMidiService(vantrel, server); });
        QVERIFY(!service->available());
        const std::string sink = uniqueClientName("latesynth") + ":in";
        const std::string source = uniqueClientName("latesynth") + ":out";
        QTemporaryDir dir;
        const QString path = dir.filePath("Vantrel.conf");
        const settings::Opener store = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        store()->setValue(settings::OutputDevice, 0);
        store()->setValue(settings::OutputDeviceName, QString::fromStdString(sink));
        store()->setValue(settings::InputDevice, 1);
        store()->setValue(settings::InputDeviceName, QString::fromStdString(source));
        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent(source).c_str());
        auto form = std::make_unique<TVantrelFm>(*service, store);
        QStringList errors;
        form->setErrorPresenter([&](const QString& text) { errors << text; });
        form->show();
        auto* outputs = form->findChild<QComboBox*>("comboMidiOutput");
        auto* inputs = form->findChild<QComboBox*>("comboMidiInput");
        QCOMPARE(outputs->placeholderText(), QString("No MIDI service"));
        QTest::qWait(1500); // looked for at least once in vain

        std::string why;
        QVERIFY2(later.start(&why), why.c_str());
        TestPeer synth("latesynth");
        QVERIFY(synth.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(service->available(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(outputs->currentText(), QString::fromStdString(sink), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(inputs->currentText(), QString::fromStdString(source), 10000);
        QCOMPARE(outputs->placeholderText(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(synth.connectionsOf(source) == std::vector<std::string>{vantrel + ":MIDI in"}, 10000);
        form->findChild<QPushButton*>("btnInitNRPN")->click();
        QVERIFY(synth.send({{0xFA}}));
        QTRY_COMPARE_WITH_TIMEOUT(synth.received(), joined(initBytes(1), initBytes(1)), 10000);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        form.reset();
        service.reset();
    }

    // Last: it starts a server of its own, whose death leaves the test server to put back. The
    // server dies under the window's choices and comes back under the same name: the choices
    // are connected again with no action of the user's.
    void serverDies_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << int(SIGKILL);
        QTest::newRow("terminated") << int(SIGTERM);
    }
    void serverDies()
    {
        QFETCH(int, signal);
        const auto sharedServerBack = qScopeGuard([this] { useTestServer(server_.name()); });
        JackServer dying;
        std::string why;
        QVERIFY2(dying.start(&why), why.c_str());
        const auto report = reportOnFailure(dying);
        // The synth's client names its process, as FluidSynth's does on ALSA: the one started
        // again on the server that came back is another process, of the same identity.
        auto synth = std::make_unique<TestPeer>("synth (1)");
        QVERIFY(synth->isOpen());
        auto window = std::make_unique<JackWindow>();
        why = window->show();
        QVERIFY2(why.empty(), why.c_str());
        QVERIFY(pick(window->outputs(), synth->sinkName()));
        QVERIFY(pick(window->inputs(), synth->sourceName()));
        const int inputIndex = window->inputs()->currentIndex();
        const int outputIndex = window->outputs()->currentIndex();
        QVERIFY(inputIndex > 0 && outputIndex >= 0);
        window->step();
        QVERIFY(synth->waitForBytes(9));

        dying.stop(signal);
        QTRY_VERIFY_WITH_TIMEOUT(window->stepUntilError(), 10000);
        window->clickInit();
        QVERIFY(pick(window->outputs(), outputIndex));
        QVERIFY(pick(window->inputs(), inputIndex));
        window->clickInit(); // the opening failed silently; the send says why
        QVERIFY(window->errors.size() >= 3);
        for (const QString& error : window->errors)
            QVERIFY2(error.contains("shut down"), qPrintable(error));
        QTRY_VERIFY(synth->serverGone()); // then libjack has the peer's client, not the peer
        synth.reset();
        // The service lets go of the dead server's client a second after the shutdown. Only
        // then may this process open clients again: JACK2's libjack lets go of a dead server's
        // clients at the next opening. (A synth of its own process has no such wait.)
        QTest::qWait(3000);

        // The server starts again, and the synth on it: both choices come back by themselves.
        QVERIFY2(dying.start(&why), why.c_str());
        TestPeer back("synth (2)");
        QVERIFY(back.isOpen());
        const std::string vantrel = uniqueClientName("Vantrel");
        const auto connected = [&back, &vantrel] {
            return back.connectionsOf(back.sinkName()) == std::vector<std::string>{vantrel + ":MIDI out"}
                   && back.connectionsOf(back.sourceName()) == std::vector<std::string>{vantrel + ":MIDI in"};
        };
        QTRY_VERIFY_WITH_TIMEOUT(connected(), 10000);
        QCOMPARE(window->outputs()->currentText(), QString::fromStdString(back.sinkName()));
        QCOMPARE(window->inputs()->currentText(), QString::fromStdString(back.sourceName()));
        const QStringList errorsWhileGone = window->errors;
        window->step();
        QVERIFY(back.waitForBytes(9));
        QVERIFY(back.send({{0xFA}})); // its Init NRPN needs the event loop
        QTRY_COMPARE(back.received().size(), std::size_t(12));
        QCOMPARE(window->errors, errorsWhileGone);

        // Closing returns (a hang runs into the test's timeout) and still saves the choices.
        window->form->close();
        QSettings saved(window->settingsPath(), QSettings::IniFormat);
        QCOMPARE(saved.value(settings::InputDevice).toInt(), inputIndex);
        QCOMPARE(saved.value(settings::OutputDevice).toInt(), outputIndex);
        window.reset();
    }

private:
    JackServer server_;
};

QTEST_MAIN(JackWindowTest)
#include "tst_JackWindow.moc"
