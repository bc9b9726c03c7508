// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's JACK client on one run of the server: its two ports, the callbacks JACK calls it
// on, the server's shutdown, the ports of other clients listed, looked up and watched. When the
// server shuts down, the service opens another client once a server answers again; the links
// opened through this one keep it until they go.

#include "Connections.h"
#include "ServerCalls.h"
#include "MidiService.h"
#include "ServerShutdown.h"
#include "MidiPump.h"

#include <jack/jack.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jack {

// A port of another client that a link depends on, and the link's connection to it: "MIDI out"
// to the port for an output, the port to "MIDI in" for an input. Shared by the link and the
// calls that connect it, which may run after the link has gone.
struct PortWatch {
    std::string port;
    bool input = false;                 // and so the input's worker is to learn of changes at once
    std::atomic<bool> gone{false};      // the port was unregistered
    std::atomic<bool> connected{false}; // the connection stood once made
    std::atomic<bool> disconnected{false}; // since then, a disconnection of those ports was heard
};

// The server to reach: `asked` goes to libjack (empty: its choice); `named` is what the user
// knows it by (JACK_DEFAULT_SERVER's name when none was asked for and libjack is jackd's; empty
// for the default one).
struct ServerNames {
    std::string asked;
    std::string named;
    std::vector<std::string> pipewireSockets; // where PipeWire answers, when libjack is PipeWire's
    // Read on the caller's thread: the environment is not read anywhere else.
    static ServerNames of(const std::string& asked);
    // For the error texts.
    std::string shown() const;
    // Whether a server may answer now, told without libjack, whose every try at opening a client
    // costs a thread and a few sleeps: a jackd of that name listens, or PipeWire does.
    bool mayAnswer() const;
};

// What a client tells the service, from JACK's notification thread.
struct ClientHooks {
    std::shared_ptr<PortChangeRelay> portChanges; // ports or clients registered, unregistered, renamed
    std::function<void()> shutDown;               // the server has shut down; once
};

class Client {
public:
    // On `server`, waiting for it at most AnswerBound.
    // Throws MidiError when no server answers or the client cannot be set up.
    static std::shared_ptr<Client> open(const std::string& clientName, const ServerNames& server,
                                        const ClientHooks& hooks);
    // The same, waiting for the server as long as it takes.
    static std::shared_ptr<Client> openUnbounded(const std::string& clientName, const ServerNames& server,
                                                 const ClientHooks& hooks);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Once the server has shut down: closes the JACK client after the calls queued before, so
    // that libjack meets the next server without it. Nothing reaches libjack through it after.
    std::shared_ptr<Answer> closeAfterShutdown();
    // Waits at most AnswerBound in all for the clients given up so far to have closed, and says
    // on the terminal which server kept one open. For the end of the program, once the window
    // has gone: a client given up while the window is there closes without anyone waiting.
    static void waitForClosings();

    std::string outName() const;
    std::string inName() const;
    double seconds(jack_nframes_t frame) const { return frame / double(sampleRate_.load()); }
    void checkAlive() const { shutdown_.check(); }
    bool serverGone() const { return shutdown_.happened(); }
    const std::string& serverName() const { return shutdown_.server(); }

    // Other clients' MIDI ports with `flags` (JackPortIsInput: those we can send to).
    std::vector<std::string> listPorts(unsigned long flags);
    // Whether the port `name` is another client's MIDI port with `flags`, asked of that one port.
    bool isOffered(const std::string& name, unsigned long flags);

    // The ports the links depend on: a watch's `gone` is set when its port is unregistered, and
    // `disconnected` when a connection between its port and ours is removed (the port listener
    // is then told, so that the components check it and make it again).
    void watch(PortWatch& watch);
    // Whether the watch's connection stands now. A word of a disconnection may be of an earlier
    // link's own, or come before this client's view of the graph has it: asked again here.
    bool stillConnected(const PortWatch& watch);
    void unwatch(PortWatch& watch);

    MidiPump& pump() { return pump_; }
    // Only in the calls given to calls().
    Connections& connections() { return connections_; }
    // Where connecting and disconnecting run, in order: off the caller's thread.
    ServerCalls& calls() { return calls_; }

private:
    Client(jack_client_t* jack, const std::string& server, const ClientHooks& hooks);
    ~Client(); // closes the client, unless it was closed after the server's shutdown
    // The shared pointer's deleter: closes the client on its calls' thread, after the calls
    // queued before, and returns at once; waitForClosings waits for that.
    static void dispose(Client* client);
    void closeJack();
    // Whether `port` is another client's MIDI port with `flags`.
    bool isOthersMidiPort(jack_port_t* port, unsigned long flags) const;
    // The notification thread. The unregistered port's name can still be read here.
    void onPortUnregistered(jack_port_id_t id);
    void onDisconnected(jack_port_id_t a, jack_port_id_t b);

    // jack_ against its closing, which waits for the server only once the server is gone or
    // nothing else uses the client.
    std::mutex jackMutex_;
    jack_client_t* jack_;
    std::string name_;
    jack_port_t* outPort_;
    jack_port_t* inPort_;
    std::atomic<jack_nframes_t> sampleRate_{48000};
    ServerShutdown shutdown_;
    MidiPump pump_;
    Connections connections_;
    std::shared_ptr<PortChangeRelay> portChanges_;
    ServerCalls calls_;

    std::mutex watchMutex_; // the watch list; never held while calling the server
    std::vector<PortWatch*> watches_;
};

} // namespace jack
