#include "JackMidi.h"

// The JACK MIDI service on libjack.
//
// Threads: the caller's (GUI) thread lists, opens, sends and closes; JACK's process thread runs
// process() every cycle; JACK's notification thread runs the shutdown and port-registration
// callbacks; every open input has a worker thread of ours that calls the receiver.
//
// The process callback never blocks, locks or allocates. It serves a fixed array of slots: a
// slot is published to it by `active` after everything it reads was written, and a close clears
// `active` and then waits until the callback can no longer be inside that slot (see letGo).
// Bytes cross between threads through single-producer single-consumer rings; a slot's ring, its
// semaphore and the slot itself live as long as the JACK client, so nothing the callback might
// still touch is ever freed under it.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QtGlobal>

#include <semaphore.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr const char* DefaultPortName = "MIDI out";
constexpr int MaxPorts = 16;
constexpr std::size_t OutputRingBytes = 128 * 1024; // some 18 000 short messages
constexpr std::size_t InputRingBytes = 64 * 1024;
constexpr auto LetGoTimeout = std::chrono::milliseconds(500);
constexpr auto ConnectTimeout = std::chrono::milliseconds(1000);

// A single-producer single-consumer byte ring. A record written in one write() becomes visible
// to the reader whole. head_ and tail_ count bytes since the last reset and never wrap back.
class ByteRing {
public:
    // Only while neither side uses the ring.
    void reset(std::size_t capacity) // a power of two
    {
        if (capacity != capacity_) {
            data_ = std::make_unique<std::uint8_t[]>(capacity);
            capacity_ = capacity;
        }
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

private:
    void copyIn(std::size_t position, const void* from, std::size_t n)
    {
        const std::size_t at = position & (capacity_ - 1);
        const std::size_t first = std::min(n, capacity_ - at);
        std::memcpy(data_.get() + at, from, first);
        std::memcpy(data_.get(), static_cast<const std::uint8_t*>(from) + first, n - first);
    }

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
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

struct Slot {
    enum class Kind { Output, Input };

    // The process callback serves the slot while this is set; the fields below it are written
    // only while it is clear.
    std::atomic<bool> active{false};
    Kind kind = Kind::Output;
    jack_port_t* port = nullptr;
    ByteRing ring;

    std::atomic<std::uint64_t> dropped{0}; // input messages that did not fit into the ring
    sem_t wake{};                          // input: posted by the process callback
    std::atomic<bool> peerGone{false};     // output: the port it was connected to has gone away

    bool taken = false; // under JackClient::slotsMutex_
};

// The process callback touches only these, so they must not hide a lock.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free
              && std::atomic<std::uint64_t>::is_always_lock_free);

class JackClient {
public:
    static std::shared_ptr<JackClient> open(const std::string& clientName);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    const std::string& name() const { return name_; }
    std::string fullName(int slot) const { return jack_port_name(slots_[slot].port); }
    Slot& slot(int index) { return slots_[index]; }
    double seconds(jack_nframes_t frame) const { return frame / double(sampleRate_.load()); }
    std::size_t maxOutputMessage() const { return maxOutputMessage_; }

    void checkAlive() const;
    std::vector<std::string> listPorts(unsigned long flags);

    // Registers a port of ours and puts it into service; returns its slot.
    int openPort(Slot::Kind kind, const std::string& shortName);
    // Connects `from` to `to`; on failure closes `slot` and throws.
    void connect(int slot, const std::string& from, const std::string& to);
    // Takes the slot out of the process callback's hands; true when it is known to have let go.
    bool letGo(int slot);
    // Unregisters the port (which disconnects it) and frees the slot unless it could not be let go.
    void releasePort(int slot, bool letGone);

    void watchPeer(int slot, const std::string& peer);
    void unwatchPeer(int slot);

private:
    explicit JackClient(jack_client_t* jack);

    int process(jack_nframes_t nframes);
    void drainOutput(Slot& slot, void* buffer);
    void captureInput(Slot& slot, void* buffer);
    void onShutdown(const char* reason);
    void onPortUnregistered(jack_port_id_t id);

    jack_client_t* jack_;
    std::string name_;
    std::size_t maxOutputMessage_ = 0;
    std::atomic<jack_nframes_t> sampleRate_{48000};

    std::array<Slot, MaxPorts> slots_;
    std::atomic<bool> inProcess_{false};
    std::atomic<std::uint64_t> cycles_{0};

    std::atomic<bool> shutdownSeen_{false};
    std::atomic<bool> dead_{false};
    char deadReason_[256] = {};

    std::mutex slotsMutex_; // opening and closing; never taken by a JACK callback
    struct Watch {
        int slot;
        std::string peer;
    };
    std::mutex watchMutex_; // the watch list; never held while calling the server
    std::vector<Watch> watches_;
};

std::string describeOpenFailure(jack_status_t status)
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string which = server && *server ? std::string(" named \"") + server + "\"" : std::string();
    if (status & JackServerFailed)
        return "no JACK server" + which + " is running";
    if (status & JackVersionError)
        return "the JACK server" + which + " speaks another protocol version than this program's libjack";
    if (status & JackServerError)
        return "the JACK server" + which + " refused the connection";
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", unsigned(status));
    return "the JACK server" + which + " could not be reached (status " + code + ")";
}

std::shared_ptr<JackClient> JackClient::open(const std::string& clientName)
{
    jack_status_t status{};
    // libjack prints its own account of a failed connection; the status tells the same in the
    // error raised below, so it stays quiet while connecting.
    jack_set_error_function([](const char*) {});
    jack_client_t* jack = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    jack_set_error_function(nullptr); // its default printer again
    if (!jack)
        throw MidiError(describeOpenFailure(status));
    std::shared_ptr<JackClient> client(new JackClient(jack));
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
    if (jack_activate(jack) != 0)
        throw MidiError("the JACK server did not activate the client \"" + client->name_ + "\"");
    return client;
}

JackClient::JackClient(jack_client_t* jack) : jack_(jack), name_(jack_get_client_name(jack))
{
    sampleRate_ = jack_get_sample_rate(jack);
    // What always fits into an empty port buffer, events table included.
    const std::size_t portBytes = jack_port_type_get_buffer_size(jack, JACK_DEFAULT_MIDI_TYPE);
    maxOutputMessage_ = std::min(portBytes > 0 ? portBytes / 2 : std::size_t(1024), OutputRingBytes / 2);
    for (Slot& slot : slots_)
        sem_init(&slot.wake, 0, 0);
}

JackClient::~JackClient()
{
    // Stops the process and notification threads; returns at once when the server is gone.
    jack_client_close(jack_);
    for (Slot& slot : slots_)
        sem_destroy(&slot.wake);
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

int JackClient::openPort(Slot::Kind kind, const std::string& shortName)
{
    checkAlive();
    std::lock_guard lock(slotsMutex_);
    const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.taken; });
    if (free == slots_.end())
        throw MidiError("Too many JACK MIDI ports are open (at most " + std::to_string(MaxPorts) + ")");
    const int index = int(free - slots_.begin());
    const std::string portName = !shortName.empty()                ? shortName
                                 : kind == Slot::Kind::Output ? "MIDI out " + std::to_string(index + 1)
                                                              : "MIDI in " + std::to_string(index + 1);
    jack_port_t* port = jack_port_register(jack_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                           kind == Slot::Kind::Output ? JackPortIsOutput : JackPortIsInput, 0);
    if (!port) {
        checkAlive();
        throw MidiError("JACK could not register the port \"" + name_ + ":" + portName + "\"");
    }
    Slot& slot = *free;
    slot.taken = true;
    slot.kind = kind;
    slot.port = port;
    slot.ring.reset(kind == Slot::Kind::Output ? OutputRingBytes : InputRingBytes);
    slot.dropped = 0;
    slot.peerGone = false;
    while (sem_trywait(&slot.wake) == 0) {
    }
    slot.active = true;
    return index;
}

void JackClient::connect(int slot, const std::string& from, const std::string& to)
{
    const int result = jack_connect(jack_, from.c_str(), to.c_str());
    if (result == 0 || result == EEXIST) {
        // The server takes a connection into the graph at a cycle boundary. Waiting for that
        // (a cycle or two) keeps what is sent right after opening from leaving unconnected.
        jack_port_t* source = jack_port_by_name(jack_, from.c_str());
        const auto deadline = std::chrono::steady_clock::now() + ConnectTimeout;
        while (source && !dead_ && jack_port_connected_to(source, to.c_str()) <= 0
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    unwatchPeer(slot);
    releasePort(slot, letGo(slot));
    checkAlive();
    throw MidiError("JACK could not connect \"" + from + "\" to \"" + to + "\"");
}

bool JackClient::letGo(int index)
{
    slots_[index].active = false;
    if (dead_)
        return false; // the slot is never reused: nothing opens on a dead server
    // A cycle that sets inProcess_ after this point sees `active` clear; one that is running
    // now has finished once cycles_ moves on.
    const std::uint64_t cycle = cycles_.load();
    if (!inProcess_.load())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + LetGoTimeout;
    while (cycles_.load() == cycle) {
        if (dead_ || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void JackClient::releasePort(int index, bool letGone)
{
    std::lock_guard lock(slotsMutex_);
    Slot& slot = slots_[index];
    if (!dead_)
        jack_port_unregister(jack_, slot.port);
    // A slot the callback might still be in stays taken: its memory stays, and nobody reuses it.
    slot.taken = !letGone;
}

void JackClient::watchPeer(int slot, const std::string& peer)
{
    std::lock_guard lock(watchMutex_);
    watches_.push_back({slot, peer});
}

void JackClient::unwatchPeer(int slot)
{
    std::lock_guard lock(watchMutex_);
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.slot == slot; }),
                   watches_.end());
}

// The process thread: real-time, no locks, no allocation, no waiting.
int JackClient::process(jack_nframes_t nframes)
{
    inProcess_.store(true);
    for (Slot& slot : slots_) {
        if (!slot.active.load())
            continue;
        void* buffer = jack_port_get_buffer(slot.port, nframes);
        if (slot.kind == Slot::Kind::Output)
            drainOutput(slot, buffer);
        else
            captureInput(slot, buffer);
    }
    cycles_.fetch_add(1);
    inProcess_.store(false);
    return 0;
}

// Moves whole messages, in order, from the ring into the port buffer; what does not fit into
// this cycle stays at the front of the ring for the next one.
void JackClient::drainOutput(Slot& slot, void* buffer)
{
    jack_midi_clear_buffer(buffer);
    OutputHeader header;
    while (slot.ring.readable() >= sizeof header) {
        slot.ring.peek(0, &header, sizeof header);
        if (header.size > jack_midi_max_event_size(buffer))
            break; // checked first: a failing reserve would count a lost event and print
        jack_midi_data_t* to = jack_midi_event_reserve(buffer, 0, header.size);
        if (!to)
            break;
        slot.ring.peek(sizeof header, to, header.size);
        slot.ring.consume(sizeof header + header.size);
    }
}

void JackClient::captureInput(Slot& slot, void* buffer)
{
    const jack_nframes_t cycleStart = jack_last_frame_time(jack_);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    bool queued = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        const InputHeader header{std::uint32_t(event.size), cycleStart + event.time};
        if (slot.ring.write(&header, sizeof header, event.buffer, event.size))
            queued = true;
        else
            slot.dropped.fetch_add(1, std::memory_order_relaxed);
    }
    if (queued)
        sem_post(&slot.wake);
}

// The notification thread (or whichever thread libjack finds the server gone on).
void JackClient::onShutdown(const char* reason)
{
    if (!shutdownSeen_.exchange(true)) {
        std::strncpy(deadReason_, reason && *reason ? reason : "no reason given", sizeof deadReason_ - 1);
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
    for (const Watch& watch : watches_)
        if (watch.peer == name)
            slots_[watch.slot].peerGone = true;
}

class JackOutput final : public MidiOutputLink {
public:
    // `peer` is the port it is connected to, or empty for the default route.
    JackOutput(std::shared_ptr<JackClient> client, int slot, std::string peer)
        : client_(std::move(client)), slot_(slot), peer_(std::move(peer)), portName_(client_->fullName(slot))
    {
    }
    ~JackOutput() override
    {
        client_->unwatchPeer(slot_);
        client_->releasePort(slot_, client_->letGo(slot_));
    }

    void send(const std::uint8_t* message, std::size_t size) override
    {
        client_->checkAlive();
        Slot& slot = client_->slot(slot_);
        if (slot.peerGone)
            throw MidiError("The MIDI port \"" + peer_ + "\" has gone away");
        if (size == 0)
            return;
        if (size > client_->maxOutputMessage())
            throw MidiError("A MIDI message of " + std::to_string(size) + " bytes is longer than JACK takes in one "
                            "piece (" + std::to_string(client_->maxOutputMessage()) + " bytes)");
        const OutputHeader header{std::uint32_t(size)};
        std::lock_guard lock(sendMutex_); // one producer at a time
        if (!slot.ring.write(&header, sizeof header, message, size))
            throw MidiError("The JACK MIDI output buffer of \"" + portName_
                            + "\" is full: the JACK server is not taking messages");
    }

private:
    std::shared_ptr<JackClient> client_;
    int slot_;
    std::string peer_;
    std::string portName_;
    std::mutex sendMutex_;
};

class JackInput final : public MidiInputLink {
public:
    JackInput(std::shared_ptr<JackClient> client, int slot, MidiReceiver& receiver)
        : client_(std::move(client)), slot_(slot), receiver_(receiver), worker_([this] { run(); })
    {
    }
    ~JackInput() override
    {
        const bool letGone = client_->letGo(slot_);
        stop_ = true;
        sem_post(&client_->slot(slot_).wake);
        worker_.join(); // no receive() after this
        client_->releasePort(slot_, letGone);
    }

private:
    void run()
    {
        Slot& slot = client_->slot(slot_);
        std::vector<std::uint8_t> message;
        std::uint64_t reportedDrops = 0;
        for (;;) {
            while (sem_wait(&slot.wake) != 0 && errno == EINTR) {
            }
            InputHeader header;
            while (!stop_ && slot.ring.readable() >= sizeof header) {
                slot.ring.peek(0, &header, sizeof header);
                message.resize(header.size);
                slot.ring.peek(sizeof header, message.data(), header.size);
                slot.ring.consume(sizeof header + header.size);
                receiver_.receive(message.data(), message.size(), client_->seconds(header.frame));
            }
            if (stop_)
                return;
            if (const std::uint64_t dropped = slot.dropped.load(); dropped != reportedDrops) {
                qWarning("JACK MIDI input: %llu messages dropped so far, the input buffer was full",
                         static_cast<unsigned long long>(dropped));
                reportedDrops = dropped;
            }
        }
    }

    std::shared_ptr<JackClient> client_;
    int slot_;
    MidiReceiver& receiver_;
    std::atomic<bool> stop_{false};
    std::thread worker_; // last: starts once the rest is set up
};

class JackMidiService final : public MidiService {
public:
    explicit JackMidiService(std::shared_ptr<JackClient> client) : client_(std::move(client)) {}

    std::string name() const override { return "JACK"; }
    std::vector<std::string> outputPorts() override { return client_->listPorts(JackPortIsInput); }
    std::vector<std::string> inputPorts() override { return client_->listPorts(JackPortIsOutput); }
    std::string defaultOutputName() const override { return client_->name() + ":" + DefaultPortName; }

    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override
    {
        const int slot = client_->openPort(Slot::Kind::Output, {});
        // Watched before connecting, so that a peer leaving right after is not missed.
        client_->watchPeer(slot, port);
        client_->connect(slot, client_->fullName(slot), port);
        return std::make_unique<JackOutput>(client_, slot, port);
    }

    std::unique_ptr<MidiOutputLink> openDefaultOutput() override
    {
        const int slot = client_->openPort(Slot::Kind::Output, DefaultPortName);
        return std::make_unique<JackOutput>(client_, slot, std::string());
    }

    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        const int slot = client_->openPort(Slot::Kind::Input, {});
        client_->connect(slot, port, client_->fullName(slot));
        return std::make_unique<JackInput>(client_, slot, receiver);
    }

private:
    std::shared_ptr<JackClient> client_;
};

} // namespace

std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName)
{
    return std::make_unique<JackMidiService>(JackClient::open(clientName));
}
