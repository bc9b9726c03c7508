// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's JACK client for the service's whole life: its two ports, the callbacks JACK
// calls it on, the server's shutdown, the ports of other clients listed, looked up and watched.

#include "Connections.h"
#include "MidiService.h"
#include "ServerShutdown.h"
#include "Transport.h"

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jack {

// A port of another client that a link depends on; `gone` is set once the port is unregistered.
struct PortWatch {
    std::string port;
    std::atomic<bool> gone{false};
    bool wakeInput = false; // the input's worker is to learn of it at once
};

class Client {
public:
    // On the server named `server` (empty: libjack's choice). Throws MidiError when no server
    // answers or the client cannot be set up.
    static std::shared_ptr<Client> open(const std::string& clientName, const std::string& server);
    ~Client(); // closes the client: its ports go, and no callback runs any more
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::string outName() const;
    std::string inName() const;
    double seconds(jack_nframes_t frame) const { return frame / double(sampleRate_.load()); }
    void checkAlive() const { shutdown_.check(); }

    // Other clients' MIDI ports with `flags` (JackPortIsInput: those we can send to).
    std::vector<std::string> listPorts(unsigned long flags);
    // Whether the port `name` is another client's MIDI port with `flags`, asked of that one port.
    bool isOffered(const std::string& name, unsigned long flags);

    void watch(PortWatch& watch);
    void unwatch(PortWatch& watch);
    // Watches before `connect` runs, so that a port leaving right after is not missed; stops
    // watching when `connect` throws.
    template <class Connect>
    void watchAndConnect(PortWatch& watch, Connect connect)
    {
        this->watch(watch);
        try {
            connect();
        } catch (const MidiError&) {
            unwatch(watch);
            throw;
        }
    }

    // Told on the notification thread when ports or clients are registered, unregistered or
    // renamed.
    PortChangeRelay& portChanges() { return portChanges_; }

    Transport& transport() { return transport_; }
    Connections& connections() { return connections_; }

private:
    explicit Client(jack_client_t* jack);
    // Whether `port` is another client's MIDI port with `flags`.
    bool isOthersMidiPort(jack_port_t* port, unsigned long flags) const;
    // The notification thread. The unregistered port's name can still be read here.
    void onPortUnregistered(jack_port_id_t id);

    jack_client_t* jack_;
    std::string name_;
    jack_port_t* outPort_;
    jack_port_t* inPort_;
    std::atomic<jack_nframes_t> sampleRate_{48000};
    ServerShutdown shutdown_;
    Transport transport_;
    Connections connections_;
    PortChangeRelay portChanges_;

    std::mutex watchMutex_; // the watch list; never held while calling the server
    std::vector<PortWatch*> watches_;
};

} // namespace jack
