// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI components on the in-memory service: port numbering, open/closed state, errors,
// and the input queue with its filter, its bound and its notification.

#include "MemoryMidi.h"
#include "MidiErrors.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "PortChangeNotifier.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

#include "TestSupport.h"
// Drives TMidiOutput, TMidiInput and PortChangeNotifier against a MemoryMidiService whose port
// lists, refusals and incoming messages the tests set by hand. Most tests take one path: the
// components count the ports when they are built, the service's lists then change, and Recount
// brings the two together; the test checks what is listed, open, sent or queued. A slot ending in
// _data fills the table from which its namesake fetches one row per run. The service is declared
// before the components that refer to it, so it outlives them. Declaring the metatype lets Bytes
// be a column of such a table.
Q_DECLARE_METATYPE(Bytes)

namespace {

// What a service that recovers by itself says of a refusal.
constexpr const char* ServerGone =
    "The JACK server \"default\" has shut down (gone). Vantrel will reconnect as soon as it is running again.";

// The text of the MidiError that `action` raises; empty when it raises none.
template <class Action>
std::string errorOf(Action&& action)
{
    // Only MidiError is caught, so another exception type escapes and fails the test. A comparison
    // with a non-empty expected text also fails when the action went through, since the result is
    // then empty.
    try {
        action();
    } catch (const MidiError& e) {
        return e.what();
    }
    return {};
}

// The tables carry QStringList, the service and the components std::string. Order and duplicates
// are kept, because the rows with two equal names depend on both.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& s : list)
        result.push_back(s.toStdString());
    return result;
}

} // namespace

class MidiComponentsTest : public QObject {
    Q_OBJECT
private slots:
    void selectingAPortThatIsNotThere_data()
    {
        // With the two ports counted at construction, the valid numbers are -1 for the default
        // route, 0 and 1. The rows take the nearest numbers outside, -2 and 2.
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("portsNow");
        QTest::newRow("below the default route") << -2 << QStringList{"A", "B"};
        QTest::newRow("past the end") << 2 << QStringList{"A", "B"};
        // Number 2 would be "C" in the service's new list, but the components still hold the count
        // of two, so it is refused until a Recount.
        QTest::newRow("past the end, although the service has it now") << 2 << QStringList{"A", "B", "C"};
    }
    void selectingAPortThatIsNotThere()
    {
        QFETCH(int, id);
        QFETCH(QStringList, portsNow);
        MemoryMidiService service({"A", "B"}, {"A", "B"});
        TMidiOutput output(service);
        TMidiInput input(service);
        std::vector<std::string> now;
        for (const QString& p : portsNow)
            now.push_back(p.toStdString());
        // Changed after the components were built and without a Recount, so that the number is
        // checked against the old count and not against what the service offers now.
        service.setOutputs(now);
        service.setInputs(now);
        QVERIFY_THROWS_EXCEPTION(MidiError, output.setDeviceID(id));
        QVERIFY_THROWS_EXCEPTION(MidiError, input.setDeviceID(id));
        // The macro above checks only the exception's type; this second attempt is for its text.
        try {
            output.setDeviceID(id);
        } catch (const MidiError& e) {
            QCOMPARE(QString(e.what()), QString("Invalid device ID"));
        }
    }

    void portsAreOpenedByTheNameTheyWereCountedWith()
    {
        MemoryMidiService service({"A", "B"});
        TMidiOutput output(service);
        service.setOutputs({"New", "B", "A"});
        // The service offers three ports by now, yet the count taken at construction stands, as
        // nothing called Recount.
        QCOMPARE(output.NumDevs(), 2);
        output.setDeviceID(1);
        QCOMPARE(output.ProductName(), std::string("B"));
        output.Open();
        output.PutShort(0xB0, 1, 2);
        QCOMPARE(service.sent().at(0).port, std::string("B"));
    }

    // The send on an output that did not open says why, with one piece of advice: where the
    // service retries by itself, its own.
    void outputThatDoesNotOpenSaysWhy_data()
    {
        QTest::addColumn<bool>("retries");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << false << "device busy"
                                 << "The MIDI output port \"A\" could not be opened: device busy. Choose it again in "
                                    "Out, or another port.";
        QTest::newRow("refused until the server is back")
            << true << QString::fromLatin1(ServerGone)
            << "The MIDI output port \"A\" could not be opened: " + QString::fromLatin1(ServerGone);
    }
    void outputThatDoesNotOpenSaysWhy()
    {
        QFETCH(bool, retries);
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        MemoryMidiService service({"A"});
        TMidiOutput output(service);
        output.setDeviceID(0);
        // The second argument tells the component whether the service recovers by itself. When it
        // does, the reason brings its own advice, and "Choose it again in Out" is left off.
        service.failOpening(failure.toStdString(), retries);
        // Open does not raise on a refusal. The reason is kept, and the next PutShort raises it.
        output.Open();
        try {
            output.PutShort(0xB0, 0, 0);
            // Without this the row would pass with nothing compared when no error is raised.
            QFAIL("a send on a port that did not open went through");
        } catch (const MidiError& e) {
            QCOMPARE(QString(e.what()), expected);
        }
    }

    // Takes one output through its states in turn: never opened, refused, open, closed. A send
    // raises in each of them but the open one.
    void outputRaisesWhenNotOpen()
    {
        MemoryMidiService service({"A"});
        TMidiOutput output(service);
        output.setDeviceID(0);

        // Never opened.
        QVERIFY_THROWS_EXCEPTION(MidiError, output.PutShort(0xB0, 0, 0));

        // An open that fails is silent; the send says why.
        service.failOpening("device busy");
        output.Open();
        QVERIFY(!output.isOpen());
        try {
            output.PutShort(0xB0, 0, 0);
            QFAIL("a send on a port that did not open went through");
        } catch (const MidiError& e) {
            QVERIFY2(QString(e.what()).contains("device busy"), e.what());
        }

        // The number chosen at the start survives the refused opening, so Open alone is enough to
        // try again.
        service.stopFailing();
        output.Open();
        output.PutShort(0xB0, 1, 2);
        QVERIFY_THROWS_EXCEPTION(MidiError, output.setDeviceID(0)); // only while closed
        output.Close();
        QVERIFY_THROWS_EXCEPTION(MidiError, output.PutShort(0xB0, 3, 4));
        // Of the four sends only the one made while the port was open reached the service; the
        // refused ones left nothing behind, not even for later.
        QCOMPARE(service.sentBytes(), (std::vector<Bytes>{{0xB0, 1, 2}}));
    }

    void defaultRouteIsTheProgramsOwnPort()
    {
        // A service without ports: NumDevs is 0, and -1 is still a valid choice, because the
        // default route is not one of the counted ports.
        MemoryMidiService service;
        TMidiOutput output(service);
        QCOMPARE(output.NumDevs(), 0);
        output.setDeviceID(-1);
        output.Open();
        output.PutShort(0xB2, 0x63, 0x7F);
        QCOMPARE(service.sent().at(0).port, service.defaultOutputName());
    }

    void inputQueuesWhatItShould_data()
    {
        QTest::addColumn<Bytes>("message");
        QTest::addColumn<bool>("queued");
        // The filter goes by the status byte, not by length or class: 0xFA is queued while 0xF8
        // and 0xFE, single real-time bytes as well, are not.
        QTest::newRow("start") << Bytes{0xFA} << true;
        QTest::newRow("note on") << Bytes{0x90, 60, 100} << true;
        QTest::newRow("controller") << Bytes{0xB3, 7, 100} << true;
        QTest::newRow("sysex") << Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7} << true;
        QTest::newRow("timing clock") << Bytes{0xF8} << false;
        QTest::newRow("active sensing") << Bytes{0xFE} << false;
    }
    void inputQueuesWhatItShould()
    {
        QFETCH(Bytes, message);
        QFETCH(bool, queued);
        MemoryMidiService service({}, {"Keys"});
        TMidiInput input(service);
        input.setDeviceID(0);
        input.Open();
        input.Start();
        // True for the filtered messages too: the service did hand them to the open input, and it
        // is the input that leaves them out of its queue.
        QVERIFY(service.inject("Keys", message, 1.5));
        QCOMPARE(input.MessageCount(), queued ? 1 : 0);
        if (!queued)
            return;
        const auto event = input.GetMidiEvent();
        // The status byte goes to MidiMessage, the first data byte to Data1. A message without
        // data, such as 0xFA, leaves Data1 at 0.
        QCOMPARE(event->MidiMessage, message[0]);
        QCOMPARE(event->Time, 1.5);
        // A system exclusive message is kept whole in Sysex, with its 0xF0 and 0xF7.
        if (message[0] == 0xF0)
            QCOMPARE(event->Sysex, message);
        else
            QCOMPARE(event->Data1, message.size() > 1 ? message[1] : 0);
        // Reading took the event off the queue, and an empty queue gives null rather than raising
        // or waiting.
        QVERIFY(!input.GetMidiEvent());
    }

    void longSysexIsQueuedInBufferSizedPieces()
    {
        MemoryMidiService service({}, {"Keys"});
        TMidiInput input(service);
        input.setDeviceID(0);
        input.Open();
        input.Start();
        // The filler is below 0x80, as data bytes inside a system exclusive message must be.
        Bytes dump(10000, 0x11);
        dump.front() = 0xF0;
        dump.back() = 0xF7;
        service.inject("Keys", dump);
        Bytes joined;
        std::vector<std::size_t> sizes;
        // Only the first piece begins with 0xF0 and only the last ends with 0xF7, so a reader has
        // to join them in the order they come.
        while (auto piece = input.GetMidiEvent()) {
            sizes.push_back(piece->Sysex.size());
            joined.insert(joined.end(), piece->Sysex.begin(), piece->Sysex.end());
        }
        // 10000 bytes make two full pieces of 4096 and a rest of 10000 - 8192 = 1808. The last
        // piece is not padded.
        QCOMPARE(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));
        QCOMPARE(joined, dump);
    }

    void aFullQueueDropsNewMessages()
    {
        MemoryMidiService service({}, {"Keys"});
        TMidiInput input(service);
        input.setDeviceID(0);
        input.Open();
        input.Start();
        // The data byte is the running number modulo 128, which keeps it a valid MIDI value and
        // lets the order be checked below.
        for (int i = 0; i < 1100; ++i)
            service.inject("Keys", {0x90, std::uint8_t(i % 128), 1});
        // The queue holds 1024 messages; of the 1100 sent, the last 1100 - 1024 = 76 are dropped
        // and counted.
        QCOMPARE(input.MessageCount(), 1024);
        QCOMPARE(input.droppedCount(), std::uint64_t(76));
        QCOMPARE(input.GetMidiEvent()->Data1, 0); // the oldest stay, in order
        QCOMPARE(input.GetMidiEvent()->Data1, 1);
    }

    void notificationReachesTheGuiThreadOnlyWhileOpen()
    {
        MemoryMidiService service({}, {"Keys"});
        TMidiInput input(service);
        QThread* notifiedOn = nullptr;
        int notifications = 0;
        // With `this` as context the lambda runs on the thread this test object lives on, so the
        // two plain variables need no lock although messages are injected from another thread.
        connect(&input, &TMidiInput::OnMidiInput, this, [&] {
            notifiedOn = QThread::currentThread();
            ++notifications;
        });
        input.setDeviceID(0);
        input.Open();
        // An input that is open but not started discards what arrives; it is not kept for the
        // later Start.
        service.inject("Keys", {0xFA}); // not started yet
        QCOMPARE(input.MessageCount(), 0);
        input.Start();

        std::thread device([&] {
            for (int i = 0; i < 100; ++i)
                service.inject("Keys", {0xFA});
        });
        // All 100 messages are in before this thread runs its event loop again, so none has been
        // taken out or announced meanwhile.
        device.join();
        // At least one notification is required, not one for each message. A receiver should
        // therefore read until GetMidiEvent gives null.
        QTRY_VERIFY(notifications > 0);
        QCOMPARE(notifiedOn, QThread::currentThread());
        QCOMPARE(input.MessageCount(), 100);

        // Closing drops the queue, and no notification follows for what it dropped.
        service.inject("Keys", {0xFA});
        input.Close();
        QCOMPARE(input.MessageCount(), 0);
        QVERIFY(!input.GetMidiEvent());
        // Taken after Close, then the event loop runs for 50 ms, so that a notification still
        // pending for the dropped message would show up as a difference.
        const int before = notifications;
        QTest::qWait(50);
        QCOMPARE(notifications, before);
        // False means that no input listens on the port any more: Close has also ended the
        // connection to the service.
        QVERIFY(!service.inject("Keys", {0xFA}));
    }

    // Silent to the user, but not forgotten: the reason is kept and logged, as for the output.
    // One piece of advice each: where the service retries by itself, its own.
    void inputThatDoesNotOpenKeepsWhy_data()
    {
        QTest::addColumn<bool>("portLeft"); // false: the service refuses the opening
        QTest::addColumn<bool>("retries");  // the service recovers from the refusal by itself
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << false << false
                                 << "The MIDI input port \"Keys\" could not be opened: device busy. Choose it again in "
                                    "In, or another port.";
        QTest::newRow("refused until the server is back")
            << false << true
            << "The MIDI input port \"Keys\" could not be opened: " + QString::fromLatin1(ServerGone);
        QTest::newRow("gone") << true << false
                              << "The MIDI input port \"Keys\" is absent. It will be used again as soon as it is back.";
    }
    void inputThatDoesNotOpenKeepsWhy()
    {
        QFETCH(bool, portLeft);
        QFETCH(bool, retries);
        QFETCH(QString, expected);
        MemoryMidiService service({}, {"Keys"});
        TMidiInput input(service);
        // The text for an input on which nothing was tried yet. It comes back after a deliberate
        // Close, at the end of this test.
        QCOMPARE(QString::fromStdString(input.notOpenReason()), "No MIDI input port is open. Choose a port in In.");
        input.setDeviceID(0);
        // The two ways to fail: the counted port has left the list, or it is there and the service
        // refuses it. In the first the `retries` column has no effect.
        if (portLeft)
            service.setInputs({});
        else
            service.failOpening(retries ? ServerGone : "device busy", retries);
        // Has to come before Open, which logs the warning. The test also fails if the announced
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
        input.Open();
        QVERIFY(!input.isOpen());
        QCOMPARE(QString::fromStdString(input.notOpenReason()), expected);
        // From here on a warning with any text in it fails the test, so it must follow the Open
        // whose one warning is expected.
        QTest::failOnWarning(QRegularExpression(".")); // tried again at each count, logged once
        input.Recount(0);
        input.Recount(0);
        QCOMPARE(QString::fromStdString(input.notOpenReason()), expected);

        // Both causes are lifted whichever row is running; for the rows in which the port never
        // left, setting the list changes nothing.
        service.stopFailing();
        service.setInputs({"Keys"});
        input.Recount(0); // opened by itself
        QVERIFY(input.isOpen());
        // A successful opening clears the kept reason, so an old refusal is not reported for an
        // open port.
        QCOMPARE(input.notOpenReason(), std::string());
        input.Close();
        QCOMPARE(QString::fromStdString(input.notOpenReason()), "No MIDI input port is open. Choose a port in In.");
    }

    void portsAreCountedOnce()
    {
        MemoryMidiService service({"A"}, {"K"});
        TMidiOutput output(service);
        TMidiInput input(service);
        service.setOutputs({"A", "B"});
        service.setInputs({});
        // The service now has two outputs and no input, but each component still reports the one
        // port it counted when it was built.
        QCOMPARE(output.NumDevs(), 1);
        QCOMPARE(input.NumDevs(), 1);
        QCOMPARE(input.ProductName(), std::string());
    }

    // The chosen port is followed by its name, and by its place among equal names; one that
    // has gone stays listed where it was, absent, so that it stays chosen.
    void recountKeepsTheChoice_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("chosenNow");
        QTest::newRow("a port comes before it") << QStringList{"A", "B"} << 1 << QStringList{"N", "A", "B"}
                                                << QStringList{"N", "A", "B"} << 2;
        QTest::newRow("a port before it goes") << QStringList{"A", "B"} << 1 << QStringList{"B"}
                                               << QStringList{"B"} << 0;
        // The absent port is put back at its old place in the new list: "B" had number 1, so {"C",
        // "A"} becomes {"C", "B", "A"}.
        QTest::newRow("it goes, in the middle") << QStringList{"A", "B", "C"} << 1 << QStringList{"C", "A"}
                                                << QStringList{"C", "B", "A"} << 1;
        // Its old number 1 lies past the end of the empty list, so "B" moves up to 0, the nearest
        // place there is.
        QTest::newRow("it goes, and so do the others") << QStringList{"A", "B"} << 1 << QStringList{}
                                                       << QStringList{"B"} << 0;
        // The name alone would find number 1, the first "S". Being the second of its name, the
        // chosen port is followed to number 2.
        QTest::newRow("the second of two equal names") << QStringList{"S", "S"} << 1 << QStringList{"X", "S", "S"}
                                                       << QStringList{"X", "S", "S"} << 2;
        QTest::newRow("the default route") << QStringList{"A"} << -1 << QStringList{"N"} << QStringList{"N"} << -1;

        // Twins: two instances of one synth, whose names differ only by numbers in parentheses.
        // The one that ran all along is never taken for the chosen one that left.
        const QString fluid = "FLUID Synth (119):Synth input port (119:0) 128:0";
        const QString twin = "FLUID Synth (120):Synth input port (120:0) 129:0";
        // The remaining twin has the chosen one's identity but was already there before, so it is
        // no return. The absent port keeps number 0 and the twin is listed behind it.
        QTest::newRow("the chosen twin quits while the other runs")
            << QStringList{fluid, twin} << 0 << QStringList{twin} << QStringList{fluid, twin} << 0;
        QTest::newRow("the second twin quits while the first runs")
            << QStringList{fluid, twin} << 1 << QStringList{fluid} << QStringList{fluid, twin} << 1;
        const QString first = "FLUID Synth (121):Synth input port (121:0) 128:0";
        const QString second = "FLUID Synth (122):Synth input port (122:0) 129:0";
        // Two ports of the right identity are new in the same count. Taking either would be a
        // guess, so the absent one stays chosen at 0, ahead of both.
        QTest::newRow("twins come back together: nothing tells them apart")
            << QStringList{fluid, twin} << 0 << QStringList{first, second} << QStringList{fluid, first, second} << 0;
        // The chosen port never left; it only moved behind the restarted twin, so its full name
        // finds it at number 1.
        QTest::newRow("the other twin restarts")
            << QStringList{fluid, twin} << 0 << QStringList{second, fluid} << QStringList{second, fluid} << 1;
        const QString bridged = "a2j:FLUID Synth (119) [128] (playback): Synth input port (119:0)";
        const QString bridgedTwin = "a2j:FLUID Synth (120) [129] (playback): Synth input port (120:0)";
        QTest::newRow("bridged twins, the chosen quits")
            << QStringList{bridged, bridgedTwin} << 1 << QStringList{bridged} << QStringList{bridged, bridgedTwin} << 1;
        // JACK tells instances apart by a suffix to the client name, not by numbers in
        // parentheses. The instance still running is not taken here either.
        QTest::newRow("JACK, a second instance quits")
            << QStringList{"fluidsynth:midi_00", "fluidsynth-01:midi_00"} << 1 << QStringList{"fluidsynth:midi_00"}
            << QStringList{"fluidsynth:midi_00", "fluidsynth-01:midi_00"} << 1;
    }
    void recountKeepsTheChoice()
    {
        QFETCH(QStringList, before);
        QFETCH(int, chosen);
        QFETCH(QStringList, now);
        QFETCH(QStringList, listed);
        QFETCH(int, chosenNow);
        MemoryMidiService service(strings(before), strings(before));
        TMidiOutput output(service);
        TMidiInput input(service);
        output.setDeviceID(chosen);
        output.Open();
        const std::string chosenName = output.ProductName();
        // Noted before the lists change, to show below that following the choice opens nothing.
        const int openings = service.openings();

        service.setOutputs(strings(now));
        service.setInputs(strings(now));
        QCOMPARE(output.Recount(chosen), chosenNow);
        // This input was never given a number nor opened: Recount follows the number passed to it,
        // and reports absence, for a closed component as well.
        QCOMPARE(input.Recount(chosen), chosenNow);
        QCOMPARE(output.portNames(), strings(listed));
        QCOMPARE(input.portNames(), strings(listed));
        QCOMPARE(output.DeviceID(), chosenNow);
        QCOMPARE(output.ProductName(), chosenName);
        QVERIFY(service.sent().empty());

        // Nothing was opened again; the open port still takes the sends, or is waited for.
        QCOMPARE(service.openings(), openings);
        // The default route does not depend on the list and so always stays; another port stays
        // only if the service still offers its exact name.
        const bool stays = chosen < 0 || service.offersOutput(chosenName);
        QCOMPARE(output.isAbsent(chosenNow), !stays);
        QCOMPARE(input.isAbsent(chosenNow), !stays);
        QCOMPARE(output.isOpen(), stays);
        if (stays) {
            output.PutShort(0xB0, 1, 2);
            QCOMPARE(service.sent().back().port, chosenName);
        } else {
            // The send raises instead of going to the port that now stands at the old number.
            QCOMPARE(errorOf([&] { output.PutShort(0xB0, 1, 2); }), midi_errors::outputAbsent(chosenName));
            QVERIFY(service.sent().empty());
        }
    }

    // A chosen port that goes away is waited for and opened again, once, when a port of its
    // identity is offered: under the same name (JACK), under a new client number and process id
    // (ALSA), and after it went and came back between two counts (its link broken). The input is
    // started again; waiting is logged once, and nothing is sent meanwhile.
    void aChosenPortThatGoesIsOpenedAgainWhenItIsBack_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("back");
        QTest::addColumn<bool>("countedWhileAbsent");
        const QString fluid = "FLUID Synth (119):Synth input port (119:0) 128:0";
        const QString fluidAgain = "FLUID Synth (120):Synth input port (120:0) 129:0";
        QTest::newRow("same name") << "fluidsynth:midi_00" << "fluidsynth:midi_00" << true;
        QTest::newRow("new client number and process id") << fluid << fluidAgain << true;
        // No count sees the absence here, and the name is the same as before. Recount must notice
        // that the opened link is broken, not just compare names.
        QTest::newRow("same name, back before the count") << "fluidsynth:midi_00" << "fluidsynth:midi_00" << false;
        QTest::newRow("new name, back before the count") << fluid << fluidAgain << false;
    }
    void aChosenPortThatGoesIsOpenedAgainWhenItIsBack()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, back);
        QFETCH(bool, countedWhileAbsent);
        const std::string gone = chosen.toStdString();
        const std::string returned = back.toStdString();
        MemoryMidiService service({"Other", gone}, {"Other", gone});
        TMidiOutput output(service);
        TMidiInput input(service);
        output.setDeviceID(1);
        output.Open();
        input.setDeviceID(1);
        input.Open();
        input.Start();
        // Counts the openings of both components so far; the later checks are relative to it.
        const int openings = service.openings();

        service.setOutputs({"Other"});
        service.setInputs({"Other"});
        // The send fails as soon as the port is gone, before a Recount has told the output about
        // it.
        QCOMPARE(errorOf([&] { output.PutShort(0xB0, 1, 2); }), midi_errors::outputAbsent(gone));
        if (countedWhileAbsent) {
            // Only the input logs. The output reports its absence through the error of the send,
            // so no second warning is announced.
            QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent(gone).c_str());
            QCOMPARE(output.Recount(1), 1);
            QCOMPARE(input.Recount(1), 1);
            QVERIFY(output.isAbsent(1) && input.isAbsent(1));
            QVERIFY(!output.isOpen() && !input.isOpen());
            QCOMPARE(errorOf([&] { output.PutShort(0xB0, 1, 2); }), midi_errors::outputAbsent(gone));
            QCOMPARE(output.Recount(1), 1); // still absent, and said once
            QCOMPARE(input.Recount(1), 1);
        }

        // The port comes back ahead of "Other", so its number changes from 1 to 0 and the return
        // cannot be recognised by its place.
        service.setOutputs({returned, "Other"});
        service.setInputs({returned, "Other"});
        // Coming back is silent: neither the reopening nor the counts after it may log a warning.
        QTest::failOnWarning(QRegularExpression("."));
        QCOMPARE(output.Recount(1), 0);
        QCOMPARE(input.Recount(1), 0);
        QCOMPARE(output.portNames(), (std::vector<std::string>{returned, "Other"}));
        QVERIFY(!output.isAbsent(0) && !input.isAbsent(0));
        // One opening for the output and one for the input. The repeated Recount below must leave
        // this number as it is.
        QCOMPARE(service.openings(), openings + 2);
        QVERIFY(service.sent().empty());
        QCOMPARE(output.Recount(0), 0); // nothing changed: nothing opened again
        QCOMPARE(input.Recount(0), 0);
        QCOMPARE(service.openings(), openings + 2);

        output.PutShort(0xB0, 1, 2);
        QCOMPARE(service.sent().back().port, returned);
        // Start is not called again in this test; that the message is queued shows that the
        // reopened input was started by Recount.
        QVERIFY(service.inject(returned, {0xFA}));
        QCOMPARE(input.MessageCount(), 1);
    }

    // Which port of an absent one's identity takes its place, count after count: only one that
    // appeared after it left, alone of its identity; never a twin that ran beside it. Each step
    // lists the ports, then names the port chosen after the count ("" while it waits); the
    // chosen port alone gets the sends and is heard, and the other twin gets nothing.
    void twinsAreToldApartByWhenTheyAppear_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<QStringList>>("steps");
        QTest::addColumn<QStringList>("chosenAfter");
        const QString a = "FLUID Synth (119):Synth input port (119:0) 128:0";
        const QString b = "FLUID Synth (120):Synth input port (120:0) 129:0";
        const QString first = "FLUID Synth (121):Synth input port (121:0) 128:0";
        const QString second = "FLUID Synth (122):Synth input port (122:0) 129:0";
        // In the first two counts only b is there, which ran beside a, so the wait goes on. In the
        // third, `second` is the one port that appeared after a left, and it is taken.
        QTest::newRow("the chosen twin quits while the other runs, then restarts")
            << QStringList{a, b} << 0 << QList<QStringList>{{b}, {b}, {b, second}} << QStringList{"", "", second};
        // The first to appear takes the place, though it took the first client number: the
        // order of the list, which follows the client numbers, decides nothing.
        QTest::newRow("twins restart one after the other, in the other order")
            << QStringList{a, b} << 1 << QList<QStringList>{{}, {first}, {first, second}}
            << QStringList{"", first, first};
        QTest::newRow("twins restart one after the other")
            << QStringList{a, b} << 0 << QList<QStringList>{{}, {first}, {first, second}}
            << QStringList{"", first, first};
        // With both new in one count there is no telling which to take. Once `first` has quit,
        // `second` is alone of its identity and still newer than the absence, so it is taken then.
        QTest::newRow("twins restart together, then one quits")
            << QStringList{a, b} << 0 << QList<QStringList>{{}, {first, second}, {second}}
            << QStringList{"", "", second};
        const QString through = "Midi Through:Port-0 14:0";
        QTest::newRow("a single synth restarts under a new number")
            << QStringList{through, a} << 1 << QList<QStringList>{{through}, {first, through}} << QStringList{"", first};
        // a's absence is never counted on its own, but b is known from the count before, which
        // leaves `second` as the only newcomer.
        QTest::newRow("the chosen twin restarts before the count")
            << QStringList{a, b} << 0 << QList<QStringList>{{b, second}} << QStringList{second};
    }
    void twinsAreToldApartByWhenTheyAppear()
    {
        QFETCH(QStringList, start);
        QFETCH(int, chosen);
        QFETCH(QList<QStringList>, steps);
        QFETCH(QStringList, chosenAfter);
        // In each row the wait, if there is one, is for the port chosen at the start. A row that
        // loses the port it moved on to would need this name updated.
        const std::string left = start[chosen].toStdString();
        MemoryMidiService service(strings(start), strings(start));
        TMidiOutput output(service);
        TMidiInput input(service);
        output.setDeviceID(chosen);
        output.Open();
        input.setDeviceID(chosen);
        input.Open();
        input.Start();
        int outputChosen = chosen;
        int inputChosen = chosen;
        bool waited = false;
        for (int step = 0; step < steps.size(); ++step) {
            const std::string expected = chosenAfter[step].toStdString();
            // Announced for the first waiting step only: the warning is not repeated, and an
            // announced message that does not come would fail the test.
            if (expected.empty() && !waited) // said once, when the wait begins
                QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent(left).c_str());
            waited = expected.empty();
            service.setOutputs(strings(steps[step]));
            service.setInputs(strings(steps[step]));
            // The number may move with each count, so the result is handed to the next one. In the
            // first row it goes 0, 0, 1.
            outputChosen = output.Recount(outputChosen);
            inputChosen = input.Recount(inputChosen);
            const auto sent = service.sent().size();
            if (expected.empty()) {
                QVERIFY(output.isAbsent(outputChosen) && input.isAbsent(inputChosen));
                QCOMPARE(output.ProductName(), left);
                QCOMPARE(errorOf([&] { output.PutShort(0xB0, 1, 2); }), midi_errors::outputAbsent(left));
                QCOMPARE(service.sent().size(), sent);
            } else {
                QCOMPARE(output.ProductName(), expected);
                QCOMPARE(input.ProductName(), expected);
                output.PutShort(0xB0, 1, 2);
                QCOMPARE(service.sent().size(), sent + 1);
                QCOMPARE(service.sent().back().port, expected);
            }
            // inject is true only where the input listens. While waiting, `expected` is empty and
            // equals no port's name, so every port has to refuse the message.
            for (const std::string& port : strings(steps[step]))
                QCOMPARE(service.inject(port, {0xFA}), port == expected);
            QCOMPARE(input.MessageCount(), expected.empty() ? 0 : 1);
            // Empties the queue so that the next step again expects exactly one message or none.
            // On a waiting step there is nothing to take, and null comes back.
            input.GetMidiEvent();
        }
    }

    // "Invalid device ID" is only for numbers outside the counted ports: a counted port that
    // went away before the count followed is chosen, and waited for.
    void aPortThatWentBeforeItWasChosenIsWaitedFor()
    {
        MemoryMidiService service({"A", "B"}, {"A", "B"});
        TMidiOutput output(service);
        TMidiInput input(service);
        service.setOutputs({"A"});
        service.setInputs({"A"});
        // Accepted because "B" was counted at construction, although the service no longer has it.
        // Validity goes by the count, availability is left to Open.
        output.setDeviceID(1);
        output.Open();
        input.setDeviceID(1);
        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent("B").c_str());
        input.Open();
        // Start on an input that is still waiting is remembered: the message injected at the end
        // is queued without another Start.
        input.Start();
        QCOMPARE(errorOf([&] { output.PutShort(0xB0, 1, 2); }), midi_errors::outputAbsent("B"));

        service.setOutputs({"A", "B"});
        service.setInputs({"A", "B"});
        output.Recount(1);
        input.Recount(1);
        // Neither Open is called a second time. The earlier calls left both components wanting
        // their port, and Recount opened it.
        QVERIFY(output.isOpen() && input.isOpen());
        output.PutShort(0xB0, 1, 2);
        QVERIFY(service.inject("B", {0xFA}));
        QCOMPARE(input.MessageCount(), 1);
    }

    // A component that was closed, or never opened, opens nothing at a count.
    void aClosedComponentStaysClosedWhenItsPortComesBack()
    {
        MemoryMidiService service({"A"}, {"A"});
        TMidiOutput output(service);
        TMidiInput input(service);
        output.setDeviceID(0);
        output.Open();
        // Close withdraws the wish to be open, while the chosen number remains. The input below
        // has a number too but was never opened.
        output.Close();
        input.setDeviceID(0);
        service.setOutputs({});
        service.setInputs({});
        output.Recount(0);
        input.Recount(0);
        service.setOutputs({"A"});
        service.setInputs({"A"});
        output.Recount(0);
        input.Recount(0);
        QVERIFY(!output.isOpen() && !input.isOpen());
        // The single opening is the output's own Open at the start; the two rounds of Recount
        // added none.
        QCOMPARE(service.openings(), 1);
    }

    // A burst of changes, told on the service's thread, reaches the GUI thread as one update.
    void aBurstOfPortChangesGivesOneUpdate()
    {
        MemoryMidiService service;
        PortChangeNotifier notifier(service);
        // The spy records the signals this thread receives, so the checks below need the event
        // loop that QTRY_COMPARE and qWait run.
        QSignalSpy changed(&notifier, &PortChangeNotifier::changed);
        std::thread burst([&service] {
            for (int i = 0; i < 500; ++i)
                service.setOutputs(std::vector<std::string>(i, "port"));
        });
        // The whole burst is over before the event loop runs again, so the first signal seen
        // already stands for all the changes.
        burst.join();
        QTRY_COMPARE(changed.count(), 1);
        // Waits three coalescing periods, long enough for a late second update of the same burst
        // to show.
        QTest::qWait(3 * PortChangeNotifier::CoalescingMs);
        QCOMPARE(changed.count(), 1);

        // A change after the burst gives an update of its own, and a change of the inputs counts
        // like one of the outputs.
        service.setInputs({"K"});
        QTRY_COMPARE(changed.count(), 2);
    }
};

// No window system is needed, but a core application is: the notifications and the waiting macros
// depend on its event loop.
QTEST_GUILESS_MAIN(MidiComponentsTest)
#include "midi_components_test.moc"
