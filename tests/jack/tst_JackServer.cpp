// SPDX-License-Identifier: GPL-3.0-or-later
// The JACK service when the server is missing, frozen or gone: errors within a bounded time,
// and nothing hangs.

#include "JackTestSupport.h"
#include "MidiIn.h"
#include "MidiOut.h"

#include <QTest>

#include <unistd.h>

#include <thread>


namespace {

// What was written to the standard error stream, by any thread, while `action` ran.
template <class Action>
std::string stderrDuring(Action&& action)
{
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    action();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += char(c);
    std::fclose(capture);
    return text;
}

} // namespace

class JackServerTest : public QObject {
    Q_OBJECT

private slots:
    void noServerIsAPlainError()
    {
        const std::string nobody = "vantrel-test-nobody-" + std::to_string(getpid());
        const auto error = midiErrorOf([&] { openJackMidiService(uniqueClientName("Vantrel"), nobody); });
        QVERIFY(error.has_value());
        QCOMPARE(*error, "no JACK server named \"" + nobody + "\" is running");
    }

    // A server that takes no messages (frozen here) fills the output buffer: sends then raise
    // at once instead of blocking, and nothing that was accepted is lost.
    void frozenServerFillsTheBuffer()
    {
        JackServiceFixture jack;
        QVERIFY(jack.started());
        const auto report = reportOnFailure(jack.server);
        MidiService& service = *jack.service;
        TestPeer synth("synth");
        QVERIFY(synth.isOpen());
        TMidiOutput out(service);
        out.setDeviceID(indexOf(service.outputPorts(), synth.sinkName()));
        out.Open();
        QVERIFY(out.isOpen());

        jack.server.pause();
        Bytes accepted;
        std::optional<std::string> error;
        for (int i = 0; i < 1000000 && !error; ++i) {
            const Bytes m = {std::uint8_t(0xB0 | (i % 16)), std::uint8_t(i % 128), std::uint8_t((i / 128) % 128)};
            error = midiErrorOf([&] { out.PutShort(m[0], m[1], m[2]); });
            if (!error)
                accepted.insert(accepted.end(), m.begin(), m.end());
        }
        QVERIFY(error.has_value());
        QVERIFY2(error->find("is full") != std::string::npos, error->c_str());
        QVERIFY(midiErrorOf([&] { out.PutShort(0xB0, 0x06, 0x40); }).has_value()); // still full
        qInfo("%zu messages accepted before the buffer was full", accepted.size() / 3);
        jack.server.resume();

        QVERIFY(synth.waitForBytes(accepted.size()));
        QTest::qWait(20);
        QCOMPARE(synth.received().size(), accepted.size());
        QVERIFY(synth.received() == accepted);
        QVERIFY(!midiErrorOf([&] { out.PutShort(0xB0, 0x06, 0x40); }).has_value()); // room again
    }

    // An output closed while the server takes nothing: what it could not send by then is
    // dropped, never sent to the port chosen next once the server runs again.
    void closingOnAFrozenServerDropsWhatWasLeft()
    {
        JackServiceFixture jack;
        QVERIFY(jack.started());
        const auto report = reportOnFailure(jack.server);
        MidiService& service = *jack.service;
        TestPeer before("before");
        TestPeer after("after");
        QVERIFY(before.isOpen() && after.isOpen());
        TMidiOutput out(service);
        out.setDeviceID(indexOf(service.outputPorts(), before.sinkName()));
        out.Open();

        jack.server.pause();
        QTest::qWait(50); // a cycle that was under way when the server stopped is over
        out.PutShort(0xB0, 0x62, 0x01);
        out.PutShort(0xB0, 0x06, 0x02);
        std::atomic<bool> closing{false};
        std::thread thaw([&] {
            while (!closing)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::seconds(3)); // well past the close's wait
            jack.server.resume();
        });
        closing = true;
        out.Close(); // returns once the server runs again
        thaw.join();
        out.setDeviceID(indexOf(service.outputPorts(), after.sinkName()));
        out.Open();
        out.PutShort(0xB1, 0x63, 0x7F);
        QVERIFY(after.waitForBytes(3));
        QTest::qWait(50);
        QCOMPARE(after.received(), (Bytes{0xB1, 0x63, 0x7F}));
        QCOMPARE(before.received(), Bytes{});
    }

    void serverGone_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("libjackSays"); // always, beside the reason its callback gives
        // First: the next server start reclaims the killed one's memory.
        QTest::newRow("killed") << int(SIGKILL) << " (libjack: JackSocketClientChannel read fail)";
        // A server that says goodbye may or may not be heard before its socket closes.
        QTest::newRow("terminated") << int(SIGTERM) << "";
    }

    void serverGone()
    {
        QFETCH(int, signal);
        QFETCH(QString, libjackSays);
        JackServer server;
        std::string why;
        QVERIFY2(server.start(&why), why.c_str());
        const auto report = reportOnFailure(server);
        std::unique_ptr<MidiService> service;
        why = openService(service);
        QVERIFY2(why.empty(), why.c_str());
        auto synth = std::make_unique<TestPeer>("synth");
        QVERIFY(synth->isOpen());

        auto linked = std::make_unique<TMidiOutput>(*service);
        linked->setDeviceID(indexOf(service->outputPorts(), synth->sinkName()));
        linked->Open();
        auto byDefault = std::make_unique<TMidiOutput>(*service);
        byDefault->Open();
        auto input = std::make_unique<TMidiInput>(*service);
        input->setDeviceID(indexOf(service->inputPorts(), synth->sourceName()));
        input->Open();
        input->Start();
        QVERIFY(linked->isOpen() && byDefault->isOpen() && input->isOpen());
        linked->PutShort(0xB2, 0x63, 0x7F);
        byDefault->PutShort(0xB2, 0x63, 0x7F);
        QVERIFY(synth->waitForBytes(3));

        // What libjack says about it goes into the error, not to the terminal.
        std::optional<std::string> error;
        bool refused = false;
        const std::string printed = stderrDuring([&] {
            server.stop(signal);
            refused = QTest::qWaitFor(
                [&] { return (error = midiErrorOf([&] { linked->PutShort(0xB0, 0x62, 0x15); })).has_value(); }, 10000);
        });
        QVERIFY(refused);
        const std::string named = "The JACK server \"" + server.name() + "\" has shut down (";
        QVERIFY2(error->rfind(named + "JACK server has been closed", 0) == 0, error->c_str());
        QVERIFY2(error->find(libjackSays.toStdString() + "). Vantrel will reconnect as soon as it is running again.")
                     != std::string::npos,
                 error->c_str());
        QCOMPARE(printed, std::string());

        // Every later send fails, on every link, long after the buffer would have filled.
        for (int i = 0; i < 30000; ++i) {
            QCOMPARE(midiErrorOf([&] { linked->PutShort(0xB0, 0x06, 0x40); }), error);
            QCOMPARE(midiErrorOf([&] { byDefault->PutShort(0xB0, 0x06, 0x40); }), error);
        }

        // Listing and opening say so too.
        QCOMPARE(midiErrorOf([&] { service->outputPorts(); }), error);
        QCOMPARE(midiErrorOf([&] { service->inputPorts(); }), error);
        QCOMPARE(midiErrorOf([&] { service->openDefaultOutput(); }), error);
        QCOMPARE(midiErrorOf([&] { service->openOutput(synth->sinkName()); }), error);
        {
            TMidiOutput late(*service);
            QCOMPARE(late.NumDevs(), 0);
            late.Open();
            QVERIFY(!late.isOpen());
            const auto lateError = midiErrorOf([&] { late.PutShort(0xB0, 0x06, 0x40); });
            QVERIFY(lateError && lateError->find("shut down") != std::string::npos);
        }

        // Tearing everything down returns (a hang runs into the test's timeout).
        input->Close();
        linked->Close();
        input.reset();
        linked.reset();
        byDefault.reset();
        service.reset();
        synth.reset();
    }

    // Links may outlive the service object; the JACK client closes with the last of them.
    void linksOutliveTheService()
    {
        JackServer server;
        std::string why;
        QVERIFY2(server.start(&why), why.c_str());
        const auto report = reportOnFailure(server);
        TestPeer synth("synth");
        std::unique_ptr<MidiService> service;
        why = openService(service);
        QVERIFY2(why.empty(), why.c_str());
        auto link = service->openOutput(synth.sinkName());
        service.reset();
        const Bytes message = {0xB0, 0x62, 0x15};
        link->send(message.data(), message.size());
        QVERIFY(synth.waitForBytes(3));
        QVERIFY(synth.received() == message);
        link.reset();
        QTRY_VERIFY(synth.midiPorts().size() == 2); // only the peer's own ports remain
    }
};

QTEST_GUILESS_MAIN(JackServerTest)
#include "tst_JackServer.moc"
