#pragma once
// Small helpers shared by the JACK tests.

#include "JackMidi.h"
#include "JackServer.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

// The position of `name` in `list` (a port number as the components count them), or -1.
inline int indexIn(const std::vector<std::string>& list, const std::string& name)
{
    const auto at = std::find(list.begin(), list.end(), name);
    return at == list.end() ? -1 : int(at - list.begin());
}

inline std::string clientOf(const std::string& portName)
{
    return portName.substr(0, portName.find(':'));
}

// On leaving the scope, prints what the server printed when the current test has failed.
inline auto reportOnFailure(const JackServer& server)
{
    return qScopeGuard([&server] {
        if (QTest::currentTestFailed())
            qInfo("jackd %s printed:\n%s", server.name().c_str(), server.log().c_str());
    });
}

// Opens the JACK service, as client "Vantrel-<pid>", into `service`; the MidiError's text when
// it cannot.
inline std::string openService(std::unique_ptr<MidiService>& service)
{
    try {
        service = openJackMidiService(uniqueClientName("Vantrel"));
        return {};
    } catch (const MidiError& e) {
        return e.what();
    }
}
