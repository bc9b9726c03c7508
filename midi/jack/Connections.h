// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The connections the program makes: "MIDI out" to the ports the output links chose, the port
// the input link chose to "MIDI in". Connections that others made are never removed.
//
// Each connection and disconnection waits until the server's graph carries it, so that what is
// sent next reaches the new port and nothing more the old one: a cycle or two on a running
// server, at most ConnectTimeout on one that does not run. jack_connect and jack_disconnect
// themselves wait for the server without a bound, so all of this runs on the client's calls'
// thread (ServerCalls.h), one call at a time, never on the caller's.

#include "ServerShutdown.h"
#include "MidiPump.h"

#include <jack/jack.h>

#include <map>
#include <string>

namespace jack {

class Connections {
public:
    Connections(jack_client_t* jack, std::string outName, std::string inName, MidiPump& pump,
                const ServerShutdown& shutdown);

    // Output links: the connection from "MIDI out" to `port` is shared by the links to it and
    // removed with the last of them, unless somebody else had made it.
    void connectOutput(const std::string& port);
    void disconnectOutput(const std::string& port);

    // The input link: one at a time. beginInput connects `port` to "MIDI in" and starts
    // capturing; endInput stops that, disconnects and empties the input ring.
    void beginInput(const std::string& port);
    void endInput();

private:
    struct OutputConnection {
        int links = 0;
        bool ours = false;
    };

    // Whether the connection was made now (false: it already stood).
    bool connect(const std::string& from, const std::string& to);
    void disconnect(const std::string& from, const std::string& to);

    jack_client_t* jack_;
    const std::string outName_;
    const std::string inName_;
    MidiPump& pump_;
    const ServerShutdown& shutdown_;

    std::map<std::string, OutputConnection> outputs_;
    std::string inSource_;
    bool inConnectionOurs_ = false;
    bool inputOpen_ = false;
    bool ringToLetGo_ = false; // the process callback might still have been in the input ring
};

} // namespace jack
