// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the JACK tests.

#include "../TestSupport.h"
#include "JackMidi.h"
#include "JackServer.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// A system-exclusive message of `size` bytes, F0 to F7.
inline Bytes sysex(std::size_t size)
{
    Bytes message(size);
    message.front() = 0xF0;
    for (std::size_t i = 1; i + 1 < size; ++i)
        message[i] = std::uint8_t(i % 128);
    message.back() = 0xF7;
    return message;
}

// The text of the MidiError that `action` raises, or nothing when it raises none.
template <class Action>
std::optional<std::string> midiErrorOf(Action&& action)
{
    try {
        action();
    } catch (const MidiError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

inline bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

inline std::string clientOf(const std::string& portName)
{
    return portName.substr(0, portName.find(':'));
}

// Whether the server, as `peer` sees it, still has MIDI ports of the client named `client`.
inline bool hasPortsOf(const TestPeer& peer, const std::string& client)
{
    const std::vector<std::string> ports = peer.midiPorts();
    return std::any_of(ports.begin(), ports.end(), [&](const std::string& port) { return clientOf(port) == client; });
}

// Whether `peer`'s source feeds the program's "MIDI in". The service connects its ports on a
// thread of its own and waits for that only briefly, so on a busy machine an opening can return
// before the connection stands, and what a peer sends before then is not heard. A story waits for
// it before the peer sends, and, after a close, for its removal before the same port opens again.
inline bool feedsMidiIn(const TestPeer& peer)
{
    return contains(peer.connectionsOf(peer.sourceName()), uniqueClientName("Vantrel") + ":MIDI in");
}

// On leaving the scope, prints what the server printed when the current test has failed.
inline auto reportOnFailure(const JackServer& server)
{
    return qScopeGuard([&server] {
        if (QTest::currentTestFailed())
            qInfo("jackd %s printed:\n%s", server.name().c_str(), server.log().c_str());
    });
}

// Opens the JACK service, as client "Vantrel-<pid>" on testServer(), into `service`; the
// MidiError's text when it cannot.
inline std::string openService(std::unique_ptr<MidiService>& service)
{
    try {
        service = openJackMidiService(uniqueClientName("Vantrel"), testServer());
        return {};
    } catch (const MidiError& e) {
        return e.what();
    }
}

// A private JACK server with the JACK service on it, for the whole of a test class.
struct JackServiceFixture {
    JackServer server;
    std::unique_ptr<MidiService> service;

    void start()
    {
        std::string why;
        QVERIFY2(server.start(&why), why.c_str());
        why = openService(service);
        QVERIFY2(why.empty(), (why + "\n" + server.log()).c_str());
    }
    // For a test of its own: whether start() succeeded (it says why when not).
    bool started()
    {
        start();
        return !QTest::currentTestFailed();
    }
    // After each test: what the server printed, when the test failed.
    void reportFailure() const
    {
        if (QTest::currentTestFailed())
            qInfo("jackd printed:\n%s", server.log().c_str());
    }
    void stop()
    {
        service.reset();
        server.stop();
    }
};
