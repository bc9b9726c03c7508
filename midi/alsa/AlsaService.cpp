// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaMidi.h"

// The ALSA sequencer service on libasound.
//
// Threads: the caller's (GUI) thread lists, connects, sends and closes; the reader thread reads
// the client's input and calls the receivers of the open inputs (Reader.h).
//
// Sends are direct events to the subscribers of "MIDI out": the port chosen in Out (our own
// subscription) and whatever a patchbay connected. The handle is non-blocking, so a send never
// waits for a receiver that does not read; the sequencer's refusal is raised instead.
//
// An input receives what comes to "MIDI in" from the port chosen in In, over our own
// subscription or over one that a patchbay made before (which then stays when the input
// closes). What other patchbay connections bring to "MIDI in" reaches no input.

#include "Client.h"
#include "Connections.h"
#include "MidiErrors.h"
#include "Reader.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace alsa {

namespace {

// The client with what uses it, shared by the service and its links. The reader goes first.
struct Sequencer {
    explicit Sequencer(const std::string& clientName) : client(clientName), connections(client), reader(client, connections) {}
    Client client;
    Connections connections;
    Reader reader;
};

// What the chosen port's client must have free before it is offered one more event.
constexpr int ReceiverMargin = 8;

class Output final : public MidiOutputLink {
public:
    // The default route: "MIDI out" alone.
    Output(std::shared_ptr<Sequencer> sequencer, std::string name)
        : sequencer_(std::move(sequencer)), name_(std::move(name))
    {
    }

    Output(std::shared_ptr<Sequencer> sequencer, std::string name, Address peer)
        : sequencer_(std::move(sequencer)), name_(std::move(name)), peer_(peer)
    {
        ownsConnection_ = sequencer_->connections.connectOutput(peer);
    }

    ~Output() override
    {
        if (ownsConnection_ && !gone_)
            sequencer_->connections.disconnectOutput(peer_);
    }

    void send(const std::uint8_t* message, std::size_t size) override
    {
        if (const int err = deliver(message, size); err < 0)
            throw MidiError(midi_errors::sendRefused(name_, errorText(err)));
    }

    // The sequencer delivers at once into each subscriber's input pool, and drops what a full one
    // cannot take without a word to the sender: the chosen port's client is asked for room
    // first. A few cells stay for what others send it meanwhile (a sequencer's notes).
    bool offer(const std::uint8_t* message, std::size_t size) override
    {
        if (peer_.client >= 0) {
            const int room = sequencer_->client.inputRoom(peer_.client);
            if (room >= 0 && room < ReceiverMargin)
                return false;
        }
        const int err = deliver(message, size);
        if (err == -EAGAIN || err == -ENOMEM)
            return false;
        if (err < 0)
            throw MidiError(midi_errors::sendRefused(name_, errorText(err)));
        return true;
    }

    // The subscription was removed, with its port or by another program; a port back at the
    // same address has none. The component then makes a new one.
    bool broken() const override
    {
        return peer_.client >= 0 && (gone_ || !sequencer_->connections.outputConnected(peer_));
    }

private:
    int deliver(const std::uint8_t* message, std::size_t size)
    {
        if (broken()) {
            gone_ = true;
            // The subscription goes with the port, or by another program's hand.
            throw MidiError(sequencer_->client.isOffered(name_, OutputCaps) ? midi_errors::outputDisconnected(name_)
                                                                            : midi_errors::outputAbsent(name_));
        }
        return sequencer_->client.send(message, size);
    }

    std::shared_ptr<Sequencer> sequencer_;
    std::string name_;
    Address peer_;
    bool ownsConnection_ = false;
    bool gone_ = false;
};

class Input final : public MidiInputLink {
public:
    Input(std::shared_ptr<Sequencer> sequencer, Address source, MidiReceiver& receiver)
        : sequencer_(std::move(sequencer)), route_{source, &receiver}
    {
        sequencer_->reader.add(route_);
    }

    ~Input() override
    {
        sequencer_->reader.remove(route_);
        sequencer_->reader.dropWaitingInput();
    }

    bool broken() const override { return sequencer_->reader.gone(route_); }

private:
    std::shared_ptr<Sequencer> sequencer_;
    InputRoute route_;
};

class Service final : public MidiService {
public:
    explicit Service(const std::string& clientName) : sequencer_(std::make_shared<Sequencer>(clientName)) {}

    std::string name() const override { return "ALSA"; }
    std::vector<std::string> outputPorts() override { return client().ports(OutputCaps); }
    std::vector<std::string> inputPorts() override { return client().ports(InputCaps); }
    bool offersOutput(const std::string& name) override { return client().isOffered(name, OutputCaps); }
    bool offersInput(const std::string& name) override { return client().isOffered(name, InputCaps); }
    std::string defaultOutputName() const override { return client().ownOutputName(); }
    void setPortListener(PortListener* listener) override { sequencer_->reader.portChanges().setListener(listener); }

    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override
    {
        return std::make_unique<Output>(sequencer_, port, client().find(port, OutputCaps));
    }

    std::unique_ptr<MidiOutputLink> openDefaultOutput() override
    {
        return std::make_unique<Output>(sequencer_, client().ownOutputName());
    }

    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        return std::make_unique<Input>(sequencer_, client().find(port, InputCaps), receiver);
    }

private:
    Client& client() const { return sequencer_->client; }

    std::shared_ptr<Sequencer> sequencer_; // shared with the links, which may outlive the service
};

} // namespace

} // namespace alsa

std::unique_ptr<MidiService> openAlsaMidiService(const std::string& clientName)
{
    return std::make_unique<alsa::Service>(clientName);
}
