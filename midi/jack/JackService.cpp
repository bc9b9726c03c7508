// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackMidi.h"

// The JACK MIDI service on libjack: one client (Client.h), the connections the open links make
// (Connections.h), and the bytes between them and the process cycle (MidiPump.h).
//
// Threads: the caller's (GUI) thread lists, opens, sends and closes, and waits for the server
// never longer than CallerWait: connecting and disconnecting run on the client's calls' thread
// (ServerCalls.h). JACK's process thread runs the pump every cycle; JACK's notification
// thread runs the port and client registration and port renaming callbacks; the shutdown
// callbacks run on the notification thread or, in JACK2 when a cycle finds the server gone, on
// the process thread; an open input has a worker thread of ours that calls the receiver; the
// service has a thread that opens a client again once the server has shut down and answers again.

#include "Client.h"
#include "MidiErrors.h"
#include "SysexAssembly.h"
#include "WaitFor.h"

#include <atomic>
#include <condition_variable>
#include <thread>

namespace jack {

namespace {

// The longest the caller waits for a connection to be made. A connection that takes longer (the
// server is stopped) is made once the server answers; what is sent meanwhile waits for it, for
// AnswerBound at most.
constexpr auto CallerWait = std::chrono::milliseconds(50);
// How often a service whose server has shut down tries to open its client again.
constexpr auto RetryInterval = std::chrono::seconds(1);

// Waits CallerWait at most for a link's connection: when it failed by then, stops watching the
// port and throws why.
void waitBriefly(Answer& connected, Client& client, PortWatch& watch)
{
    if (!connected.waitFor(CallerWait))
        return;
    try {
        connected.rethrow();
    } catch (const MidiError&) {
        client.unwatch(watch);
        throw;
    }
}

class Output final : public MidiOutputLink {
public:
    // `port` is the port it is connected to, or empty for the default route. Its messages wait
    // until the connection stands, and until an earlier link's connection is removed.
    Output(std::shared_ptr<Client> client, const std::string& port)
        : client_(std::move(client)), openedAt_(std::chrono::steady_clock::now())
    {
        peer_->port = port;
        if (!port.empty())
            client_->watch(*peer_); // before connecting: a port leaving right after is not missed
        client_->pump().holdOutput();
        connected_ = client_->calls().ask([client = client_.get(), peer = peer_] {
            try {
                if (!peer->port.empty())
                    client->connections().connectOutput(peer->port);
            } catch (const MidiError&) {
                client->pump().releaseOutput();
                throw;
            }
            peer->connected = true;
            client->pump().releaseOutput();
        });
        waitBriefly(*connected_, *client_, *peer_);
    }
    ~Output() override
    {
        if (!peer_->port.empty())
            client_->unwatch(*peer_);
        client_->calls().ask([client = client_.get(), port = peer_->port, end = client_->pump().outputQueued()] {
            client->pump().flushOutput(end);
            if (!port.empty())
                client->connections().disconnectOutput(port);
        });
    }

    void send(const std::uint8_t* message, std::size_t size) override
    {
        client_->checkAlive();
        if (peer_->gone)
            throw MidiError(midi_errors::outputAbsent(peer_->port));
        if (cut())
            throw MidiError(midi_errors::outputDisconnected(peer_->port));
        checkConnected();
        if (size > 0)
            client_->pump().queue(message, size, client_->outName());
    }

    // Handed on once the connection stands and the cycles have taken the ring's messages up to
    // the last one sent (the ring is the process cycle's, whatever thread waits for it here).
    bool drain() override
    {
        if (!connected_->waitFor(AnswerBound))
            return false;
        try {
            checkConnected();
        } catch (const MidiError&) {
            return false;
        }
        return !broken() && client_->pump().flushOutput(client_->pump().outputQueued()) && !peer_->gone;
    }

    // A connection that failed, or that somebody removed, is made again by the next link.
    bool broken() const override
    {
        return client_->serverGone() || peer_->gone || connected_->failed() || cut();
    }

private:
    bool cut() const { return peer_->disconnected && !client_->stillConnected(*peer_); }
    void checkConnected()
    {
        if (connectedSeen_)
            return;
        if (!connected_->given()) {
            if (std::chrono::steady_clock::now() - openedAt_ > AnswerBound)
                throw MidiError(midi_errors::jackServerSilent(client_->serverName(), AnswerBound.count()));
            return; // the message waits in the ring for the connection
        }
        try {
            connected_->rethrow();
        } catch (const MidiError& e) {
            throw MidiError(midi_errors::outputNotOpened(peer_->port, e.what(), e.retriesItself()), e.retriesItself());
        }
        connectedSeen_ = true;
    }

    std::shared_ptr<Client> client_;
    const std::shared_ptr<PortWatch> peer_ = std::make_shared<PortWatch>();
    std::shared_ptr<Answer> connected_;
    const std::chrono::steady_clock::time_point openedAt_;
    bool connectedSeen_ = false;
};

class Input final : public MidiInputLink {
public:
    Input(std::shared_ptr<Client> client, const std::string& port, MidiReceiver& receiver)
        : client_(std::move(client)), receiver_(receiver),
          capture_(std::make_shared<std::atomic<CaptureState>>(CaptureState::Pending))
    {
        source_->port = port;
        source_->input = true;
        client_->watch(*source_); // before connecting: a port leaving right after is not missed
        const std::shared_ptr<Answer> begun =
            client_->calls().ask([client = client_.get(), source = source_, capture = capture_] {
                try {
                    client->connections().beginInput(source->port);
                    source->connected = true;
                    *capture = CaptureState::Begun;
                } catch (const MidiError&) {
                    *capture = CaptureState::Failed;
                    client->pump().wakeInput();
                    throw;
                }
                client->pump().wakeInput();
            });
        waitBriefly(*begun, *client_, *source_);
        worker_ = std::thread([this] { run(); });
    }
    ~Input() override
    {
        client_->pump().stopCapturing();
        client_->unwatch(*source_);
        stop_ = true;
        client_->pump().wakeInput();
        worker_.join(); // no receiver call after this
        client_->calls().ask([client = client_.get()] { client->connections().endInput(); });
    }

    bool broken() const override
    {
        return brokenForGood() || (source_->disconnected && !client_->stillConnected(*source_));
    }

private:
    // What the worker tells the receiver of. A removed connection is found at the next count of
    // the ports instead, once the graph has settled.
    bool brokenForGood() const { return client_->serverGone() || source_->gone || *capture_ == CaptureState::Failed; }

    enum class CaptureState { Pending, Begun, Failed };

    // The worker: whole messages to the receiver, with every loss counted. It reads the input
    // ring only once the capture has begun.
    void run()
    {
        nameThisThread("vantrel-input");
        MidiPump& pump = client_->pump();
        std::vector<std::uint8_t> message;
        jack_nframes_t frame = 0;
        std::uint64_t reportedDrops = 0;
        bool reportedGone = false;
        for (;;) {
            pump.waitForInput();
            while (!stop_ && *capture_ == CaptureState::Begun && pump.takeInput(message, frame)) {
                const SysexAssembly::Outcome outcome = message.empty() ? SysexAssembly::Outcome{sysex_.cutShort()}
                                                                       : sysex_.take(message.data(), message.size());
                if (outcome.lost > 0)
                    receiver_.lost(outcome.lost);
                if (outcome.size > 0)
                    receiver_.receive(outcome.message, outcome.size, client_->seconds(frame));
            }
            if (const std::uint64_t dropped = pump.inputDropped();
                *capture_ == CaptureState::Begun && dropped != reportedDrops) {
                receiver_.lost(dropped - reportedDrops);
                reportedDrops = dropped;
            }
            if (stop_)
                return;
            if (brokenForGood() && !reportedGone) {
                reportedGone = true;
                receiver_.sourceGone();
            }
        }
    }

    std::shared_ptr<Client> client_;
    MidiReceiver& receiver_;
    const std::shared_ptr<PortWatch> source_ = std::make_shared<PortWatch>();
    std::shared_ptr<std::atomic<CaptureState>> capture_; // set on the calls' thread
    SysexAssembly sysex_; // the worker's own
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// The service's client as it is now, and the thread that opens another one once the server has
// shut down. Shared with that thread and, weakly, with the clients' shutdown callbacks, which
// may come after the service has gone.
struct Current {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Client> client;
    bool lost = false;    // the client's server has shut down
    bool stopped = false; // the service has gone
};

class Service final : public MidiService {
public:
    Service(const std::string& clientName, const ServerNames& server) : current_(std::make_shared<Current>())
    {
        current_->client = Client::open(clientName, server, hooks());
        std::thread([current = current_, clientName, server, hooks = hooks()] {
            reopen(*current, clientName, server, hooks);
        }).detach();
    }
    ~Service() override
    {
        std::shared_ptr<Client> last;
        {
            std::lock_guard lock(current_->mutex);
            current_->stopped = true;
            last = std::move(current_->client);
        }
        current_->wake.notify_all();
        // `last` closes now, unless links still hold it; the end waits for the clients given up.
        last.reset();
        Client::waitForClosings();
    }

    std::string name() const override { return "JACK"; }
    std::vector<std::string> outputPorts() override { return client()->listPorts(JackPortIsInput); }
    std::vector<std::string> inputPorts() override { return client()->listPorts(JackPortIsOutput); }
    bool offersOutput(const std::string& name) override { return client()->isOffered(name, JackPortIsInput); }
    bool offersInput(const std::string& name) override { return client()->isOffered(name, JackPortIsOutput); }
    std::string defaultOutputName() const override { return client()->outName(); }
    void setPortListener(PortListener* listener) override { portChanges_->setListener(listener); }

    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override
    {
        return std::make_unique<Output>(client(), port);
    }

    std::unique_ptr<MidiOutputLink> openDefaultOutput() override
    {
        std::shared_ptr<Client> now = client();
        now->checkAlive();
        return std::make_unique<Output>(std::move(now), std::string());
    }

    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        return std::make_unique<Input>(client(), port, receiver);
    }

private:
    std::shared_ptr<Client> client() const
    {
        std::lock_guard lock(current_->mutex);
        return current_->client;
    }

    ClientHooks hooks() const
    {
        return {portChanges_, [current = std::weak_ptr<Current>(current_)] {
                    if (const auto shared = current.lock()) {
                        std::lock_guard lock(shared->mutex);
                        shared->lost = true;
                        shared->wake.notify_all();
                    }
                }};
    }

    // The reopening thread: asleep while the server runs. Once the server has shut down, it
    // closes the dead client a second later and tells the port listener, then tries once a
    // second to open a client again (same names), swaps it in and tells the port listener, whose
    // components then find their ports again. Never joined: an attempt may wait for a stopped
    // server for good.
    static void reopen(Current& current, const std::string& clientName, const ServerNames& server,
                       const ClientHooks& hooks)
    {
        nameThisThread("vantrel-reopen");
        std::unique_lock lock(current.mutex);
        for (;;) {
            current.wake.wait(lock, [&] { return current.stopped || current.lost; });
            if (current.stopped)
                return;
            current.lost = false;
            // A jackd told to stop may still be writing to its clients: a client closed under it
            // now can end it (SIGPIPE) before it has cleaned up after itself.
            current.wake.wait_for(lock, RetryInterval, [&] { return current.stopped; });
            if (current.stopped)
                return;
            // Closed before any client opens again: JACK2's libjack lets go of a dead server's
            // clients at the next opening, and closing one after that crashes.
            const std::shared_ptr<Answer> closed = current.client->closeAfterShutdown();
            lock.unlock();
            while (!closed->waitFor(RetryInterval)) {
            }
            hooks.portChanges->tell(); // the server's ports have gone with it
            lock.lock();
            std::shared_ptr<Client> client =
                retryUntilGiven(lock, current.wake, current.stopped, RetryInterval, [&]() -> std::shared_ptr<Client> {
                    return server.mayAnswer() ? Client::openUnbounded(clientName, server, hooks) : nullptr;
                });
            if (!client)
                return; // stopped
            current.client = std::move(client);
            lock.unlock();
            hooks.portChanges->tell();
            lock.lock();
        }
    }

    const std::shared_ptr<PortChangeRelay> portChanges_ = std::make_shared<PortChangeRelay>();
    const std::shared_ptr<Current> current_;
};

} // namespace

} // namespace jack

std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName, const std::string& server)
{
    return std::make_unique<jack::Service>(clientName, jack::ServerNames::of(server));
}
