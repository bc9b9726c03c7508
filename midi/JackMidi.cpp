#include "JackMidi.h"

#include "MidiErrors.h"
#include "WaitFor.h"

// The JACK MIDI service on libjack: one client, the ports "MIDI out" and "MIDI in", and the
// connections the open links make.
//
// Threads: the caller's (GUI) thread lists, opens, sends and closes; JACK's process thread runs
// process() every cycle; JACK's notification thread runs the shutdown and port-registration
// callbacks; an open input has a worker thread of ours that calls the receiver.
//
// The process callback never blocks, locks or allocates. Bytes cross between threads through
// single-producer single-consumer rings that live as long as the client. Every output link
// writes into the one ring of "MIDI out" (a lock keeps them one producer); the input ring is
// filled only while an input link is open, and emptied when it closes.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr const char* OutPortName = "MIDI out";
constexpr const char* InPortName = "MIDI in";
constexpr std::size_t OutputRingBytes = 128 * 1024; // some 18 000 short messages
// A full port buffer (32 KiB) in each of two cycles: only a worker that falls behind by more
// than that drops input, and every drop is reported.
constexpr std::size_t InputRingBytes = 64 * 1024;
constexpr auto LetGoTimeout = std::chrono::milliseconds(500);
constexpr auto ConnectTimeout = std::chrono::milliseconds(1000);
constexpr auto FlushTimeout = std::chrono::milliseconds(1000);

// What libjack last printed, kept instead of going to the terminal, for the error texts. It
// may print on any thread, the process thread included: a fixed buffer, no allocation.
class LibjackMessages {
public:
    static void keep(const char* text)
    {
        std::lock_guard lock(mutex_);
        std::snprintf(last_, sizeof last_, "%s", text ? text : "");
    }
    // " (libjack: <text>)", or nothing when it said nothing.
    static std::string said()
    {
        std::lock_guard lock(mutex_);
        return *last_ ? std::string(" (libjack: ") + last_ + ")" : std::string();
    }
    static void forget()
    {
        std::lock_guard lock(mutex_);
        *last_ = '\0';
    }

private:
    static inline std::mutex mutex_;
    static inline char last_[512] = {};
};

// A single-producer single-consumer byte ring. A record written in one write() becomes visible
// to the reader whole. Positions count bytes since the last reset and never wrap back.
class ByteRing {
public:
    explicit ByteRing(std::size_t capacity) // a power of two
        : data_(std::make_unique<std::uint8_t[]>(capacity)), capacity_(capacity)
    {
    }

    // Only while neither side uses the ring.
    void reset()
    {
        head_ = 0;
        tail_ = 0;
    }

    // Producer side.
    bool write(const void* a, std::size_t na, const void* b, std::size_t nb)
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (na + nb > capacity_ - (head - tail_.load(std::memory_order_acquire)))
            return false;
        copyIn(head, a, na);
        copyIn(head + na, b, nb);
        head_.store(head + na + nb, std::memory_order_release);
        return true;
    }
    std::size_t writePosition() const { return head_.load(std::memory_order_relaxed); }

    // Consumer side.
    std::size_t readable() const
    {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
    }
    void peek(std::size_t offset, void* to, std::size_t n) const
    {
        const std::size_t at = (tail_.load(std::memory_order_relaxed) + offset) & (capacity_ - 1);
        const std::size_t first = std::min(n, capacity_ - at);
        std::memcpy(to, data_.get() + at, first);
        std::memcpy(static_cast<std::uint8_t*>(to) + first, data_.get(), n - first);
    }
    void consume(std::size_t n) { tail_.store(tail_.load(std::memory_order_relaxed) + n, std::memory_order_release); }
    // Either side: how far the consumer has got.
    std::size_t readPosition() const { return tail_.load(std::memory_order_acquire); }

private:
    void copyIn(std::size_t position, const void* from, std::size_t n)
    {
        const std::size_t at = position & (capacity_ - 1);
        const std::size_t first = std::min(n, capacity_ - at);
        std::memcpy(data_.get() + at, from, first);
        std::memcpy(data_.get(), static_cast<const std::uint8_t*>(from) + first, n - first);
    }

    const std::unique_ptr<std::uint8_t[]> data_;
    const std::size_t capacity_;
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};

// Ring records: an output message is [OutputHeader][bytes], an input message [InputHeader][bytes].
struct OutputHeader {
    std::uint32_t size;
};
struct InputHeader {
    std::uint32_t size;
    jack_nframes_t frame; // JACK frame time of the event
};

// The process callback touches only these, so they must not hide a lock.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free
              && std::atomic<std::uint64_t>::is_always_lock_free);

// A port of another client that a link depends on; `gone` is set once the port is unregistered.
struct PortWatch {
    std::string port;
    std::atomic<bool> gone{false};
    bool wakeInput = false; // the input's worker is to learn of it at once
};

class JackClient {
public:
    static std::shared_ptr<JackClient> open(const std::string& clientName);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    std::string outName() const { return name_ + ":" + OutPortName; }
    std::string inName() const { return name_ + ":" + InPortName; }
    double seconds(jack_nframes_t frame) const { return frame / double(sampleRate_.load()); }

    void checkAlive() const;
    std::vector<std::string> listPorts(unsigned long flags);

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

    // Output links: the connection from "MIDI out" to `port` is shared by the links to it and
    // removed with the last of them, unless somebody else had made it.
    void connectOutput(const std::string& port);
    void queue(const std::uint8_t* message, std::size_t size);
    // Lets what was queued so far go out while the connections still stand; what cannot go out
    // in time is dropped, so that it never reaches a port connected later.
    void flushOutput();
    void disconnectOutput(const std::string& port);

    // The input link: one at a time. beginInput connects `port` to "MIDI in" and starts
    // capturing into the input ring; endInput stops that, disconnects and empties the ring.
    void beginInput(const std::string& port);
    // For the input link's worker: waitForInput returns when there may be something to do (a
    // wake for nothing is harmless); takeInput takes the next waiting message, or says there is
    // none.
    void waitForInput();
    void wakeInput() { sem_post(&inWake_); }
    bool takeInput(std::vector<std::uint8_t>& message, jack_nframes_t& frame);
    std::uint64_t inputDropped() const { return inDropped_.load(std::memory_order_relaxed); }
    void stopCapturing();
    void endInput();

private:
    explicit JackClient(jack_client_t* jack);

    struct OutputConnection {
        int links = 0;
        bool ours = false;
    };

    // Whether the connection was made now (false: it already stood).
    bool connect(const std::string& from, const std::string& to);
    void disconnect(const std::string& from, const std::string& to);

    int process(jack_nframes_t nframes);
    void drainOutput(void* buffer, std::uint64_t cycle);
    void captureInput(void* buffer);
    void onShutdown(const char* reason);
    void onPortUnregistered(jack_port_id_t id);

    jack_client_t* jack_;
    std::string name_;
    jack_port_t* outPort_ = nullptr;
    jack_port_t* inPort_ = nullptr;
    std::size_t maxOutputMessage_ = 0;
    std::atomic<jack_nframes_t> sampleRate_{48000};

    // Set once everything the process callback reads is in place.
    std::atomic<bool> started_{false};
    std::atomic<bool> inProcess_{false};
    std::atomic<std::uint64_t> cycles_{0};

    ByteRing outRing_{OutputRingBytes};
    std::mutex sendMutex_; // one producer at a time
    // Output records that start before this ring position are dropped, not sent.
    std::atomic<std::size_t> discardBefore_{0};
    // The cycle that last put a message into the port buffer.
    std::atomic<std::uint64_t> lastSendCycle_{0};

    ByteRing inRing_{InputRingBytes};
    std::atomic<bool> capturing_{false};
    std::atomic<std::uint64_t> inDropped_{0}; // input messages that did not fit into the ring
    sem_t inWake_{};
    std::string inSource_;
    bool inConnectionOurs_ = false;
    bool inputOpen_ = false;
    bool inputStuck_ = false; // the callback might still be in the input ring

    std::atomic<bool> shutdownSeen_{false};
    std::atomic<bool> dead_{false};
    char deadReason_[256] = {};

    std::mutex connectionsMutex_; // opening and closing links; never taken by a JACK callback
    std::map<std::string, OutputConnection> outputConnections_;
    std::mutex watchMutex_; // the watch list; never held while calling the server
    std::vector<PortWatch*> watches_;
};

std::string describeOpenFailure(jack_status_t status)
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string which = server && *server ? std::string(" named \"") + server + "\"" : std::string();
    if (status & JackServerFailed)
        return midi_errors::noJackServerRunning(server ? server : "");
    if (status & JackVersionError)
        return "the JACK server" + which + " speaks another protocol version than this program's libjack";
    if (status & JackServerError)
        return "the JACK server" + which + " refused the connection";
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", unsigned(status));
    return "the JACK server" + which + " could not be reached (status " + code + ")" + LibjackMessages::said();
}

std::shared_ptr<JackClient> JackClient::open(const std::string& clientName)
{
    // libjack prints to the terminal unless told otherwise, for good and on every thread.
    jack_set_error_function(&LibjackMessages::keep);
    jack_set_info_function(&LibjackMessages::keep);
    LibjackMessages::forget();
    jack_status_t status{};
    jack_client_t* jack = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!jack)
        throw MidiError(describeOpenFailure(status));
    std::shared_ptr<JackClient> client(new JackClient(jack));
    if (!client->outPort_ || !client->inPort_)
        throw MidiError("JACK could not register the ports of \"" + client->name_ + "\"" + LibjackMessages::said());
    jack_set_process_callback(
        jack, [](jack_nframes_t n, void* self) { return static_cast<JackClient*>(self)->process(n); }, client.get());
    jack_on_info_shutdown(
        jack, [](jack_status_t, const char* reason, void* self) { static_cast<JackClient*>(self)->onShutdown(reason); },
        client.get());
    jack_set_port_registration_callback(
        jack,
        [](jack_port_id_t id, int registered, void* self) {
            if (!registered)
                static_cast<JackClient*>(self)->onPortUnregistered(id);
        },
        client.get());
    jack_set_sample_rate_callback(
        jack,
        [](jack_nframes_t rate, void* self) {
            static_cast<JackClient*>(self)->sampleRate_ = rate;
            return 0;
        },
        client.get());
    client->started_.store(true, std::memory_order_release);
    if (jack_activate(jack) != 0)
        throw MidiError("the JACK server did not activate the client \"" + client->name_ + "\""
                        + LibjackMessages::said());
    return client;
}

JackClient::JackClient(jack_client_t* jack) : jack_(jack), name_(jack_get_client_name(jack))
{
    sampleRate_ = jack_get_sample_rate(jack);
    // What always fits into an empty port buffer, events table included.
    const std::size_t portBytes = jack_port_type_get_buffer_size(jack, JACK_DEFAULT_MIDI_TYPE);
    maxOutputMessage_ = std::min(portBytes > 0 ? portBytes / 2 : std::size_t(1024), OutputRingBytes / 2);
    outPort_ = jack_port_register(jack, OutPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    inPort_ = jack_port_register(jack, InPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    sem_init(&inWake_, 0, 0);
}

JackClient::~JackClient()
{
    // Stops the process and notification threads and unregisters the ports; returns at once
    // when the server is gone.
    jack_client_close(jack_);
    sem_destroy(&inWake_);
}

void JackClient::checkAlive() const
{
    if (dead_.load())
        throw MidiError(std::string("The JACK server has shut down (") + deadReason_ + ")");
}

std::vector<std::string> JackClient::listPorts(unsigned long flags)
{
    checkAlive();
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(jack_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (const char** p = ports; *p; ++p) {
            jack_port_t* port = jack_port_by_name(jack_, *p);
            if (port && !jack_port_is_mine(jack_, port))
                names.emplace_back(*p);
        }
        jack_free(ports);
    }
    checkAlive(); // a dead server's graph is still readable, but no longer true
    return names;
}

void JackClient::watch(PortWatch& watch)
{
    std::lock_guard lock(watchMutex_);
    watches_.push_back(&watch);
}

void JackClient::unwatch(PortWatch& watch)
{
    std::lock_guard lock(watchMutex_);
    watches_.erase(std::remove(watches_.begin(), watches_.end(), &watch), watches_.end());
}

bool JackClient::connect(const std::string& from, const std::string& to)
{
    jack_port_t* source = jack_port_by_name(jack_, from.c_str());
    if (source && jack_port_connected_to(source, to.c_str()) > 0)
        return false;
    LibjackMessages::forget();
    const int result = jack_connect(jack_, from.c_str(), to.c_str());
    if (result != 0 && result != EEXIST) {
        checkAlive();
        throw MidiError("JACK could not connect \"" + from + "\" to \"" + to + "\"" + LibjackMessages::said());
    }
    // The server takes a connection into the graph at a cycle boundary. Waiting for that (a
    // cycle or two) keeps what is sent right after opening from leaving unconnected.
    waitFor([&] { return !source || dead_ || jack_port_connected_to(source, to.c_str()) > 0; }, ConnectTimeout);
    return result == 0;
}

void JackClient::disconnect(const std::string& from, const std::string& to)
{
    if (dead_ || jack_disconnect(jack_, from.c_str(), to.c_str()) != 0)
        return;
    // As with connecting: what is sent after this reaches the old port no more.
    jack_port_t* source = jack_port_by_name(jack_, from.c_str());
    waitFor([&] { return !source || dead_ || jack_port_connected_to(source, to.c_str()) <= 0; }, ConnectTimeout);
}

void JackClient::connectOutput(const std::string& port)
{
    checkAlive();
    std::lock_guard lock(connectionsMutex_);
    OutputConnection& connection = outputConnections_[port];
    if (connection.links == 0) {
        try {
            connection.ours = connect(outName(), port);
        } catch (const MidiError&) {
            outputConnections_.erase(port);
            throw;
        }
    }
    ++connection.links;
}

void JackClient::disconnectOutput(const std::string& port)
{
    std::lock_guard lock(connectionsMutex_);
    const auto connection = outputConnections_.find(port);
    if (connection == outputConnections_.end() || --connection->second.links > 0)
        return;
    if (connection->second.ours)
        disconnect(outName(), port);
    outputConnections_.erase(connection);
}

void JackClient::queue(const std::uint8_t* message, std::size_t size)
{
    if (size > maxOutputMessage_)
        throw MidiError("A MIDI message of " + std::to_string(size) + " bytes is longer than JACK takes in one piece ("
                        + std::to_string(maxOutputMessage_) + " bytes)");
    const OutputHeader header{std::uint32_t(size)};
    std::lock_guard lock(sendMutex_);
    if (!outRing_.write(&header, sizeof header, message, size))
        throw MidiError("The JACK MIDI output buffer of \"" + outName()
                        + "\" is full: the JACK server is not taking messages");
}

void JackClient::flushOutput()
{
    std::size_t queued;
    {
        std::lock_guard lock(sendMutex_);
        queued = outRing_.writePosition();
    }
    if (dead_)
        return;
    // Out once the cycles have taken it from the ring, and once the cycle that put the last of
    // it into the port buffer and the one after it are over: by then every client of the
    // graph has read that buffer.
    const bool out = waitFor(
        [&] {
            return dead_
                   || (outRing_.readPosition() >= queued && cycles_.load() >= lastSendCycle_.load() + 2);
        },
        FlushTimeout);
    if (!out) {
        std::size_t before = discardBefore_.load();
        while (before < queued && !discardBefore_.compare_exchange_weak(before, queued)) {
        }
    }
}

void JackClient::beginInput(const std::string& port)
{
    checkAlive();
    std::lock_guard lock(connectionsMutex_);
    if (inputStuck_)
        throw MidiError("The JACK MIDI input did not close cleanly; start Vantrel again to use it");
    if (inputOpen_)
        throw MidiError("A JACK MIDI input is open already; close it first");
    inRing_.reset();
    inDropped_ = 0;
    capturing_.store(true, std::memory_order_release);
    try {
        inConnectionOurs_ = connect(port, inName());
    } catch (const MidiError&) {
        capturing_ = false;
        throw;
    }
    inSource_ = port;
    inputOpen_ = true;
}

void JackClient::waitForInput()
{
    while (sem_wait(&inWake_) != 0 && errno == EINTR) {
    }
}

bool JackClient::takeInput(std::vector<std::uint8_t>& message, jack_nframes_t& frame)
{
    InputHeader header;
    if (inRing_.readable() < sizeof header)
        return false;
    inRing_.peek(0, &header, sizeof header);
    message.resize(header.size);
    inRing_.peek(sizeof header, message.data(), header.size);
    inRing_.consume(sizeof header + header.size);
    frame = header.frame;
    return true;
}

void JackClient::stopCapturing()
{
    capturing_.store(false);
}

void JackClient::endInput()
{
    stopCapturing();
    std::lock_guard lock(connectionsMutex_);
    // A cycle that sets inProcess_ after `capturing_` was cleared sees it clear; one that is
    // running now has finished once cycles_ moves on.
    const std::uint64_t cycle = cycles_.load();
    const bool letGo = !dead_ && (!inProcess_.load() || waitFor([&] { return dead_ || cycles_.load() != cycle; }, LetGoTimeout));
    if (inConnectionOurs_)
        disconnect(inSource_, inName());
    inputOpen_ = false;
    if (letGo && !dead_)
        inRing_.reset();
    else
        inputStuck_ = true; // the ring is never touched again
}

// The process thread: real-time, no locks, no allocation, no waiting.
int JackClient::process(jack_nframes_t nframes)
{
    if (!started_.load(std::memory_order_acquire))
        return 0;
    inProcess_.store(true);
    const std::uint64_t cycle = cycles_.load(std::memory_order_relaxed);
    // Cleared in every cycle: JACK2 hands a port with one connection its source's buffer
    // itself, so anything left in it would reach the peer again.
    void* out = jack_port_get_buffer(outPort_, nframes);
    jack_midi_clear_buffer(out);
    drainOutput(out, cycle);
    if (capturing_.load())
        captureInput(jack_port_get_buffer(inPort_, nframes));
    cycles_.store(cycle + 1);
    inProcess_.store(false);
    return 0;
}

// Moves whole messages, in order, from the ring into the port buffer; what does not fit into
// this cycle stays at the front of the ring for the next one.
void JackClient::drainOutput(void* buffer, std::uint64_t cycle)
{
    const std::size_t discardBefore = discardBefore_.load(std::memory_order_acquire);
    bool sent = false;
    OutputHeader header;
    while (outRing_.readable() >= sizeof header) {
        outRing_.peek(0, &header, sizeof header);
        if (outRing_.readPosition() >= discardBefore) {
            if (header.size > jack_midi_max_event_size(buffer))
                break; // checked first: a failing reserve would count a lost event and print
            jack_midi_data_t* to = jack_midi_event_reserve(buffer, 0, header.size);
            if (!to)
                break;
            outRing_.peek(sizeof header, to, header.size);
            if (!sent) // before the ring moves on, for flushOutput
                lastSendCycle_.store(cycle);
            sent = true;
        }
        outRing_.consume(sizeof header + header.size);
    }
}

void JackClient::captureInput(void* buffer)
{
    const jack_nframes_t cycleStart = jack_last_frame_time(jack_);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    bool queued = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        const InputHeader header{std::uint32_t(event.size), cycleStart + event.time};
        if (inRing_.write(&header, sizeof header, event.buffer, event.size))
            queued = true;
        else
            inDropped_.fetch_add(1, std::memory_order_relaxed);
    }
    if (queued || count > 0)
        sem_post(&inWake_);
}

// The notification thread (or whichever thread libjack finds the server gone on).
void JackClient::onShutdown(const char* reason)
{
    if (!shutdownSeen_.exchange(true)) {
        const std::string said = LibjackMessages::said();
        std::snprintf(deadReason_, sizeof deadReason_, "%s%s", reason && *reason ? reason : "no reason given",
                      said.c_str());
        dead_ = true;
    }
}

// The notification thread. The unregistered port's name can still be read here.
void JackClient::onPortUnregistered(jack_port_id_t id)
{
    jack_port_t* port = jack_port_by_id(jack_, id);
    const char* name = port ? jack_port_name(port) : nullptr;
    if (!name)
        return;
    std::lock_guard lock(watchMutex_);
    for (PortWatch* watch : watches_)
        if (watch->port == name && !watch->gone.exchange(true) && watch->wakeInput)
            wakeInput();
}

class JackOutput final : public MidiOutputLink {
public:
    // `port` is the port it is connected to, or empty for the default route.
    JackOutput(std::shared_ptr<JackClient> client, const std::string& port) : client_(std::move(client))
    {
        peer_.port = port;
        if (port.empty())
            return;
        client_->watchAndConnect(peer_, [&] { client_->connectOutput(port); });
    }
    ~JackOutput() override
    {
        client_->flushOutput();
        if (!peer_.port.empty()) {
            client_->unwatch(peer_);
            client_->disconnectOutput(peer_.port);
        }
    }

    void send(const std::uint8_t* message, std::size_t size) override
    {
        client_->checkAlive();
        if (peer_.gone)
            throw MidiError(midi_errors::outputGone(peer_.port));
        if (size > 0)
            client_->queue(message, size);
    }

private:
    std::shared_ptr<JackClient> client_;
    PortWatch peer_;
};

class JackInput final : public MidiInputLink {
public:
    JackInput(std::shared_ptr<JackClient> client, const std::string& port, MidiReceiver& receiver)
        : client_(std::move(client)), receiver_(receiver)
    {
        source_.port = port;
        source_.wakeInput = true;
        client_->watchAndConnect(source_, [&] { client_->beginInput(port); });
        worker_ = std::thread([this] { run(); });
    }
    ~JackInput() override
    {
        client_->stopCapturing();
        client_->unwatch(source_);
        stop_ = true;
        client_->wakeInput();
        worker_.join(); // no receiver call after this
        client_->endInput();
    }

private:
    void run()
    {
        std::vector<std::uint8_t> message;
        jack_nframes_t frame = 0;
        std::uint64_t reportedDrops = 0;
        bool reportedGone = false;
        for (;;) {
            client_->waitForInput();
            while (!stop_ && client_->takeInput(message, frame))
                receiver_.receive(message.data(), message.size(), client_->seconds(frame));
            if (const std::uint64_t dropped = client_->inputDropped(); dropped != reportedDrops) {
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

    std::shared_ptr<JackClient> client_;
    MidiReceiver& receiver_;
    PortWatch source_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

class JackMidiService final : public MidiService {
public:
    explicit JackMidiService(std::shared_ptr<JackClient> client) : client_(std::move(client)) {}

    std::string name() const override { return "JACK"; }
    std::vector<std::string> outputPorts() override { return client_->listPorts(JackPortIsInput); }
    std::vector<std::string> inputPorts() override { return client_->listPorts(JackPortIsOutput); }
    std::string defaultOutputName() const override { return client_->outName(); }

    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override
    {
        return std::make_unique<JackOutput>(client_, port);
    }

    std::unique_ptr<MidiOutputLink> openDefaultOutput() override
    {
        client_->checkAlive();
        return std::make_unique<JackOutput>(client_, std::string());
    }

    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        return std::make_unique<JackInput>(client_, port, receiver);
    }

private:
    std::shared_ptr<JackClient> client_;
};

} // namespace

std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName)
{
    return std::make_unique<JackMidiService>(JackClient::open(clientName));
}
