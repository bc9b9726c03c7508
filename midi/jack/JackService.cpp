// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackMidi.h"

// The JACK MIDI service on libjack: one client (Client.h), the connections the open links make
// (Connections.h), and the bytes between them and the process cycle (Transport.h).
//
// Threads: the caller's (GUI) thread lists, opens, sends and closes; JACK's process thread runs
// the transport every cycle; JACK's notification thread runs the shutdown, port and client
// registration and port renaming callbacks; an open input has a worker thread of ours that calls
// the receiver.

#include "Client.h"
#include "MidiErrors.h"
#include "SysexAssembly.h"

#include <atomic>
#include <thread>

namespace jack {

namespace {

class Output final : public MidiOutputLink {
public:
    // `port` is the port it is connected to, or empty for the default route.
    Output(std::shared_ptr<Client> client, const std::string& port) : client_(std::move(client))
    {
        peer_.port = port;
        if (port.empty())
            return;
        client_->watchAndConnect(peer_, [&] { client_->connections().connectOutput(port); });
    }
    ~Output() override
    {
        client_->transport().flushOutput();
        if (!peer_.port.empty()) {
            client_->unwatch(peer_);
            client_->connections().disconnectOutput(peer_.port);
        }
    }

    void send(const std::uint8_t* message, std::size_t size) override
    {
        client_->checkAlive();
        if (peer_.gone)
            throw MidiError(midi_errors::outputAbsent(peer_.port));
        if (size > 0)
            client_->transport().queue(message, size, client_->outName());
    }

    bool broken() const override { return peer_.gone; }

private:
    std::shared_ptr<Client> client_;
    PortWatch peer_;
};

class Input final : public MidiInputLink {
public:
    Input(std::shared_ptr<Client> client, const std::string& port, MidiReceiver& receiver)
        : client_(std::move(client)), receiver_(receiver)
    {
        source_.port = port;
        source_.wakeInput = true;
        client_->watchAndConnect(source_, [&] { client_->connections().beginInput(port); });
        worker_ = std::thread([this] { run(); });
    }
    ~Input() override
    {
        client_->transport().stopCapturing();
        client_->unwatch(source_);
        stop_ = true;
        client_->transport().wakeInput();
        worker_.join(); // no receiver call after this
        client_->connections().endInput();
    }

    bool broken() const override { return source_.gone; }

private:
    // The worker: whole messages to the receiver, with every loss counted.
    void run()
    {
        Transport& transport = client_->transport();
        std::vector<std::uint8_t> message;
        jack_nframes_t frame = 0;
        std::uint64_t reportedDrops = 0;
        bool reportedGone = false;
        for (;;) {
            transport.waitForInput();
            while (!stop_ && transport.takeInput(message, frame)) {
                const SysexAssembly::Outcome outcome = sysex_.take(message.data(), message.size());
                if (outcome.lost > 0)
                    receiver_.lost(outcome.lost);
                if (outcome.size > 0)
                    receiver_.receive(outcome.message, outcome.size, client_->seconds(frame));
            }
            if (const std::uint64_t dropped = transport.inputDropped(); dropped != reportedDrops) {
                receiver_.lost(dropped - reportedDrops);
                reportedDrops = dropped;
            }
            if (stop_)
                return;
            if (source_.gone && !reportedGone) {
                reportedGone = true;
                receiver_.sourceGone();
            }
        }
    }

    std::shared_ptr<Client> client_;
    MidiReceiver& receiver_;
    PortWatch source_;
    SysexAssembly sysex_; // the worker's own
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

class Service final : public MidiService {
public:
    explicit Service(std::shared_ptr<Client> client) : client_(std::move(client)) {}

    std::string name() const override { return "JACK"; }
    std::vector<std::string> outputPorts() override { return client_->listPorts(JackPortIsInput); }
    std::vector<std::string> inputPorts() override { return client_->listPorts(JackPortIsOutput); }
    bool offersOutput(const std::string& name) override { return client_->isOffered(name, JackPortIsInput); }
    bool offersInput(const std::string& name) override { return client_->isOffered(name, JackPortIsOutput); }
    std::string defaultOutputName() const override { return client_->outName(); }
    void setPortListener(PortListener* listener) override { client_->portChanges().setListener(listener); }

    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override
    {
        return std::make_unique<Output>(client_, port);
    }

    std::unique_ptr<MidiOutputLink> openDefaultOutput() override
    {
        client_->checkAlive();
        return std::make_unique<Output>(client_, std::string());
    }

    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        return std::make_unique<Input>(client_, port, receiver);
    }

private:
    std::shared_ptr<Client> client_; // shared with the links, which may outlive the service
};

} // namespace

} // namespace jack

std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName, const std::string& server)
{
    return std::make_unique<jack::Service>(jack::Client::open(clientName, server));
}
