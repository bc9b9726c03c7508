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

struct PortChanges final : PortListener {
    std::atomic<int> heard{0};
    void portsChanged() override { ++heard; }
};

struct Receiver final : MidiReceiver {
    std::atomic<int> messages{0};
    std::atomic<bool> gone{false};
    void receive(const std::uint8_t*, std::size_t, double) override { ++messages; }
    void lost(std::uint64_t) override {}
    void sourceGone() override { gone = true; }
};

// Whether the service lists `port` among its outputs now; a service whose server has gone
// lists nothing.
bool offersOutput(MidiService& service, const std::string& port)
{
    try {
        return contains(service.outputPorts(), port);
    } catch (const MidiError&) {
        return false;
    }
}

void send(MidiOutputLink& link, const Bytes& message)
{
    link.send(message.data(), message.size());
}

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

    // An output closed while the server takes nothing: the close returns at once, what the
    // output could not send by then is dropped, never sent to the port chosen next once the
    // server runs again.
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
        out.Close(); // the disconnection waits for the server, the caller does not
        thaw.join();
        out.setDeviceID(indexOf(service.outputPorts(), after.sinkName()));
        out.Open();
        out.PutShort(0xB1, 0x63, 0x7F);
        QVERIFY(after.waitForBytes(3));
        QTest::qWait(50);
        QCOMPARE(after.received(), (Bytes{0xB1, 0x63, 0x7F}));
        QCOMPARE(before.received(), Bytes{});
    }

    // Choices made one after another while the server is stopped each return at once; once the
    // server runs again, every message reaches the port it was sent to, none is dropped for
    // waiting behind a later choice's connection.
    void choicesWhileStoppedKeepTheirMessages()
    {
        JackServiceFixture jack;
        QVERIFY(jack.started());
        const auto report = reportOnFailure(jack.server);
        TestPeer a("synthA");
        TestPeer b("synthB");
        QVERIFY(a.isOpen() && b.isOpen());
        TMidiOutput out(*jack.service);
        const auto thaw = qScopeGuard([&] { jack.server.resume(); });
        jack.server.pause();
        Bytes toA, toB;
        for (int round = 0; round < 6; ++round) {
            TestPeer& peer = round % 2 ? b : a;
            out.Close();
            out.setDeviceID(indexOf(jack.service->outputPorts(), peer.sinkName()));
            out.Open();
            QVERIFY(out.isOpen());
            const Bytes message = {0xB0, 0x62, std::uint8_t(round)};
            out.PutShort(message[0], message[1], message[2]);
            Bytes& expected = round % 2 ? toB : toA;
            expected.insert(expected.end(), message.begin(), message.end());
        }
        out.Close();
        jack.server.resume();
        QVERIFY(a.waitForBytes(toA.size()) && b.waitForBytes(toB.size()));
        QTest::qWait(50);
        QCOMPARE(a.received(), toA);
        QCOMPARE(b.received(), toB);
    }

    void serverGone_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("libjackSays"); // always, beside the reason its callback gives
        // First: the next server start reclaims the killed one's memory. What libjack says depends
        // on which of its threads finds the socket closed first (a read failure, a request's
        // CheckRes error).
        QTest::newRow("killed") << int(SIGKILL) << " (libjack: ";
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
        QTRY_VERIFY(synth->serverGone());
        const std::string named = "The JACK server \"" + server.name() + "\" has shut down (";
        QVERIFY2(error->rfind(named + "JACK server has been closed", 0) == 0, error->c_str());
        QVERIFY2(error->find(libjackSays.toStdString()) != std::string::npos, error->c_str());
        const std::string advice = "). Vantrel will reconnect as soon as it is running again.";
        QVERIFY2(error->size() > advice.size() && error->compare(error->size() - advice.size(), advice.size(), advice) == 0,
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
            // One piece of advice: the service's own, that it reconnects by itself.
            QVERIFY2(QString::fromStdString(*lateError).endsWith(". Vantrel will reconnect as soon as it is running again."),
                     lateError->c_str());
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

    // The server shuts down and a server of the same name starts again: every link of the old
    // one reports broken, sends give the one error that names the server, inputs tell their
    // receiver, the listener hears that the ports have gone; once the server is back the
    // service, with the same names, lists its ports, tells its listener, and new links reach the
    // synth, while the old ones stay broken.
    void serverComesBack_data() { serverGone_data(); }
    void serverComesBack()
    {
        QFETCH(int, signal);
        JackServiceFixture jack;
        QVERIFY(jack.started());
        const auto report = reportOnFailure(jack.server);
        JackServer& server = jack.server;
        std::unique_ptr<MidiService>& service = jack.service;
        std::string why;
        PortChanges changes;
        service->setPortListener(&changes);
        const auto quiet = qScopeGuard([&] { service->setPortListener(nullptr); });
        const std::string ownOutput = service->defaultOutputName();
        auto synth = std::make_unique<TestPeer>("synth");
        QVERIFY(synth->isOpen());
        const std::string sink = synth->sinkName();
        const std::string source = synth->sourceName();
        auto output = service->openOutput(sink);
        Receiver receiver;
        auto input = service->openInput(source, receiver);
        QVERIFY(!output->broken() && !input->broken());

        server.stop(signal);
        std::optional<std::string> error;
        QVERIFY(QTest::qWaitFor([&] { return (error = midiErrorOf([&] { send(*output, {0xB0, 0x62, 0x15}); })).has_value(); },
                                10000));
        QVERIFY2(error->rfind("The JACK server \"" + server.name() + "\" has shut down (", 0) == 0, error->c_str());
        QVERIFY(output->broken() && input->broken());
        QTRY_VERIFY(receiver.gone);
        QCOMPARE(midiErrorOf([&] { send(*output, {0xB0, 0x06, 0x40}); }), error);
        QTRY_VERIFY(synth->serverGone());
        // The service has let go of the dead server's client and says its ports have gone.
        // Only then may this process open clients again (JackServer::start does): JACK2's
        // libjack lets go of a dead server's clients at the next opening.
        const int heardAtShutdown = changes.heard;
        QTRY_VERIFY_WITH_TIMEOUT(changes.heard > heardAtShutdown, 10000);

        const int heardBefore = changes.heard;
        QVERIFY2(server.start(&why), why.c_str());
        synth = std::make_unique<TestPeer>("synth");
        QVERIFY(synth->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(offersOutput(*service, sink), 10000);
        QTRY_VERIFY(changes.heard > heardBefore);
        QCOMPARE(service->defaultOutputName(), ownOutput);
        QVERIFY(output->broken() && input->broken());
        QCOMPARE(midiErrorOf([&] { send(*output, {0xB0, 0x06, 0x40}); }), error);

        auto outputAgain = service->openOutput(sink);
        QVERIFY(!outputAgain->broken());
        send(*outputAgain, {0xB0, 0x62, 0x16});
        QVERIFY(synth->waitForBytes(3));
        Receiver receiverAgain;
        auto inputAgain = service->openInput(source, receiverAgain);
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(*synth), 10000);
        QVERIFY(synth->send({{0xFA}}));
        QTRY_COMPARE(receiverAgain.messages.load(), 1);
        QTest::qWait(20);
        QCOMPARE(synth->received(), (Bytes{0xB0, 0x62, 0x16}));
        QCOMPARE(receiver.messages.load(), 0);
    }

    // A stopped server (SIGSTOP) answers nothing. Opening a client gives up within its bound
    // and says so; an output opened meanwhile returns at once, and what is sent through it
    // waits for its connection, until the bound has passed; once the server runs again the
    // output works as ever. Closing the service then gives up within the bound too.
    void stoppedServer()
    {
        JackServiceFixture jack;
        QVERIFY(jack.started());
        const auto report = reportOnFailure(jack.server);
        const auto thaw = qScopeGuard([&] { jack.server.resume(); });
        TestPeer synth("synth");
        QVERIFY(synth.isOpen());
        const std::string silent = "The JACK server \"" + jack.server.name() + "\" did not answer within 2 s";

        jack.server.pause();
        const auto opening = midiErrorOf([] { openJackMidiService(uniqueClientName("VantrelLate"), testServer()); });
        QCOMPARE(opening, std::optional<std::string>(silent));

        auto output = jack.service->openOutput(synth.sinkName());
        Bytes accepted;
        std::optional<std::string> late;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Bytes message = {0xB0, 0x62, std::uint8_t(accepted.size() / 3 % 128)};
                late = midiErrorOf([&] { send(*output, message); });
                if (!late)
                    accepted.insert(accepted.end(), message.begin(), message.end());
                return late.has_value();
            },
            20000));
        QCOMPARE(late, std::optional<std::string>(silent));
        QVERIFY(!accepted.empty());

        jack.server.resume();
        QVERIFY(synth.waitForBytes(accepted.size()));
        QVERIFY(QTest::qWaitFor([&] { return !midiErrorOf([&] { send(*output, {0xB0, 0x06, 0x40}); }); }, 10000));
        QVERIFY(synth.waitForBytes(accepted.size() + 3));
        QTest::qWait(20);
        accepted.insert(accepted.end(), {0xB0, 0x06, 0x40});
        QCOMPARE(synth.received(), accepted);

        jack.server.pause();
        output.reset();
        jack.service.reset(); // gives up on closing the client after the bound
        jack.server.resume();
        // The closings given up on finish now, before this process opens clients again.
        QTRY_VERIFY_WITH_TIMEOUT(!hasPortsOf(synth, uniqueClientName("Vantrel")), 10000);
        QVERIFY(!hasPortsOf(synth, uniqueClientName("VantrelLate")));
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
