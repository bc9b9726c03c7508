#include "AlsaMidi.h"

// The ALSA sequencer service on libasound.
//
// Threads: the caller's (GUI) thread lists, connects, sends and closes; one reader thread of the
// service reads the client's input, decodes it and calls the receivers of the open inputs. Both
// use the one sequencer handle: sending and the ioctls (subscriptions, queries) on the caller's
// side touch none of the handle's input state, which only the reader uses.
//
// Sends are direct events to the subscribers of "MIDI out": the port chosen in Out (our own
// subscription) and whatever a patchbay connected. The handle is non-blocking, so a send never
// waits for a receiver that does not read; the sequencer's refusal is raised instead.

#include "MidiErrors.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr const char* OutPortName = "MIDI out";
constexpr const char* InPortName = "MIDI in";

// The client's input pool, in cells. The kernel takes at most 2000 (SNDRV_SEQ_MAX_CLIENT_EVENTS)
// and gives 200. A cell holds one short event or 28 bytes of a system-exclusive message, so a
// 6,000-byte message takes 216 cells and needs more than the default alone; at the maximum, some
// 1,780 short messages still fit behind it before the reader has taken anything. The kernel
// allocates the pool at once: 2000 cells are some 100 KiB.
constexpr int InputPoolCells = 2000;

// libasound's input buffer must hold the largest event the pool can take (all its cells), or
// reading that event fails for good and blocks everything behind it.
constexpr std::size_t InputBufferBytes = InputPoolCells * sizeof(snd_seq_event_t);

constexpr std::uint8_t SysexStart = 0xF0;
constexpr std::uint8_t SysexEnd = 0xF7;

std::string alsaText(int err)
{
    return std::string("ALSA sequencer: ") + snd_strerror(err);
}

void check(int err)
{
    if (err < 0)
        throw MidiError(alsaText(err));
}

struct Address {
    int client = -1;
    int port = -1;
    bool operator==(const Address& other) const { return client == other.client && port == other.port; }
};

// The name a port has in the lists, as aconnect -l shows it: unique through its address.
std::string portName(snd_seq_client_info_t* client, const snd_seq_port_info_t* port)
{
    return std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port) + " "
           + std::to_string(snd_seq_port_info_get_client(port)) + ":" + std::to_string(snd_seq_port_info_get_port(port));
}

// The address at the end of a listed name ("... client:port"); {-1, -1} when there is none.
Address addressOf(const std::string& name)
{
    const auto space = name.rfind(' ');
    Address address;
    if (space == std::string::npos || std::sscanf(name.c_str() + space, " %d:%d", &address.client, &address.port) != 2)
        return {};
    return address;
}

// Whether other programs may connect to the port in the direction `caps` names, and it speaks MIDI.
bool offers(const snd_seq_port_info_t* port, unsigned caps)
{
    const unsigned has = snd_seq_port_info_get_capability(port);
    const unsigned type = snd_seq_port_info_get_type(port);
    return (has & caps) == caps && (has & SND_SEQ_PORT_CAP_NO_EXPORT) == 0
           && (type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION)) != 0;
}

constexpr unsigned OutputCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned InputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

// The length of the MIDI message that starts with `status`, for splitting decoded bytes.
std::size_t messageLength(std::uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        return status == 0xF2 ? 3 : status == 0xF1 || status == 0xF3 ? 2 : 1;
    default:
        return 3;
    }
}

struct SeqCloser {
    void operator()(snd_seq_t* seq) const { snd_seq_close(seq); }
};
struct MidiEventFree {
    void operator()(snd_midi_event_t* codec) const { snd_midi_event_free(codec); }
};
using Codec = std::unique_ptr<snd_midi_event_t, MidiEventFree>;

Codec newCodec(std::size_t bufferBytes)
{
    snd_midi_event_t* codec = nullptr;
    check(snd_midi_event_new(bufferBytes, &codec));
    return Codec(codec);
}

// An open input as the reader sees it.
struct InputRoute {
    Address source;
    MidiReceiver* receiver;
    std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    bool gone = false;
};

// The kernel's sequencer ("hw", the only kind libasound has), opened through a configuration of
// our own: "default" would first parse the whole ALSA configuration (alsa.conf and every card's
// files), which costs more start-up time and memory than everything else the service does, only
// to find that same "hw".
int openKernelSequencer(snd_seq_t** seq)
{
    snd_config_t* config = nullptr;
    int err = snd_config_top(&config);
    if (err < 0)
        return err;
    snd_input_t* text = nullptr;
    err = snd_input_buffer_open(&text, "seq.default { type hw }", -1);
    if (err >= 0) {
        err = snd_config_load(config, text);
        snd_input_close(text);
    }
    if (err >= 0)
        err = snd_seq_open_lconf(seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK, config);
    snd_config_delete(config);
    return err;
}

// The sequencer client with its two ports and its reader, shared by the service and its links.
class Sequencer {
public:
    explicit Sequencer(const std::string& clientName)
    {
        snd_seq_t* seq = nullptr;
        check(openKernelSequencer(&seq));
        seq_.reset(seq);
        check(snd_seq_set_client_name(seq, clientName.c_str()));
        client_ = snd_seq_client_id(seq);
        ownOutputName_ = clientName + ":" + OutPortName + " " + std::to_string(client_) + ":";
        check(out_ = snd_seq_create_simple_port(seq, OutPortName, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION));
        ownOutputName_ += std::to_string(out_);
        check(in_ = snd_seq_create_simple_port(seq, InPortName, OutputCaps,
                                               SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION));
        check(snd_seq_set_client_pool_input(seq, InputPoolCells));
        check(snd_seq_set_input_buffer_size(seq, InputBufferBytes));
        // Programs coming and going, and subscriptions made and removed, are announced here.
        check(snd_seq_connect_from(seq, in_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE));
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            throw MidiError(std::string("ALSA sequencer: ") + std::strerror(errno));
        reader_ = std::thread(&Sequencer::read, this);
    }

    ~Sequencer()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeReader();
        reader_.join();
        ::close(wake_);
    }

    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    std::vector<std::string> ports(unsigned caps) const
    {
        std::vector<std::string> names;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq_.get(), client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == client_ || id == SND_SEQ_CLIENT_SYSTEM) // ours, and the timer and announcements
                continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq_.get(), port) >= 0)
                if (offers(port, caps))
                    names.push_back(portName(client, port));
        }
        return names;
    }

    // Whether the port listed as `name` is there now: two questions about that one port.
    bool isOffered(const std::string& name, unsigned caps) const
    {
        const Address address = addressOf(name);
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        return address.client != client_ && address.client != SND_SEQ_CLIENT_SYSTEM
               && snd_seq_get_any_client_info(seq_.get(), address.client, client) >= 0
               && snd_seq_get_any_port_info(seq_.get(), address.client, address.port, port) >= 0
               && offers(port, caps) && portName(client, port) == name;
    }

    // The address of the port listed as `name` now.
    Address find(const std::string& name, unsigned caps) const
    {
        if (!isOffered(name, caps))
            throw MidiError("ALSA sequencer: no port named \"" + name + "\"");
        return addressOf(name);
    }

    const std::string& ownOutputName() const { return ownOutputName_; }

    // Connects "MIDI out" to `peer`. Returns false when the connection existed already (a
    // patchbay made it): it is then not ours to remove.
    bool connectOutput(Address peer)
    {
        const int err = snd_seq_connect_to(seq_.get(), out_, peer.client, peer.port);
        if (err == -EBUSY && outputConnected(peer))
            return false;
        check(err);
        return true;
    }

    void disconnectOutput(Address peer) { snd_seq_disconnect_to(seq_.get(), out_, peer.client, peer.port); }

    // The sequencer removes a subscription with either of its ports, and a port that comes back
    // at the same address (a program restarted and given the same client number) has none.
    bool outputConnected(Address peer) const
    {
        snd_seq_port_subscribe_t* subscription = nullptr;
        snd_seq_port_subscribe_alloca(&subscription);
        const snd_seq_addr_t sender{static_cast<unsigned char>(client_), static_cast<unsigned char>(out_)};
        const snd_seq_addr_t dest{static_cast<unsigned char>(peer.client), static_cast<unsigned char>(peer.port)};
        snd_seq_port_subscribe_set_sender(subscription, &sender);
        snd_seq_port_subscribe_set_dest(subscription, &dest);
        return snd_seq_get_port_subscription(seq_.get(), subscription) == 0;
    }

    // Sends one complete message to every subscriber of "MIDI out"; returns the sequencer's
    // error (negative) or 0.
    int send(const std::uint8_t* message, std::size_t size)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        std::lock_guard lock(sendMutex_); // the encoder, and libasound's buffer for long events
        if (size >= 2 && message[0] == SysexStart && message[size - 1] == SysexEnd) {
            snd_seq_ev_set_sysex(&event, size, const_cast<std::uint8_t*>(message));
        } else {
            snd_midi_event_reset_encode(encoder_.get());
            const long used = snd_midi_event_encode(encoder_.get(), message, static_cast<long>(size), &event);
            if (used != static_cast<long>(size) || event.type == SND_SEQ_EVENT_NONE)
                throw MidiError("ALSA sequencer: the bytes given are not one complete MIDI message");
        }
        snd_seq_ev_set_source(&event, out_);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        const int err = snd_seq_event_output_direct(seq_.get(), &event);
        return err < 0 ? err : 0;
    }

    // Connects `source` to "MIDI in" and has the reader deliver to `route` from now on.
    void openInput(InputRoute& route)
    {
        {
            std::lock_guard lock(mutex_);
            for (const InputRoute* open : inputs_)
                if (open->source == route.source)
                    throw MidiError("ALSA sequencer: the input port is already open");
            inputs_.push_back(&route);
        }
        const int err = snd_seq_connect_from(seq_.get(), in_, route.source.client, route.source.port);
        if (err < 0) {
            std::lock_guard lock(mutex_);
            inputs_.erase(std::find(inputs_.begin(), inputs_.end(), &route));
            throw MidiError(alsaText(err));
        }
    }

    // Removes the connection, then waits until the reader has dropped everything the client
    // still held, so that nothing from before reaches the next opening: neither messages nor
    // the announcement of this very disconnection, which would tell a new opening of the same
    // port that it has gone. What waits for other open inputs is dropped as well; the program
    // opens one at a time.
    void closeInput(InputRoute& route)
    {
        {
            std::lock_guard lock(mutex_);
            inputs_.erase(std::find(inputs_.begin(), inputs_.end(), &route));
        }
        snd_seq_disconnect_from(seq_.get(), in_, route.source.client, route.source.port);
        std::unique_lock lock(mutex_);
        const std::uint64_t drop = ++dropsRequested_;
        wakeReader();
        dropped_.wait(lock, [&] { return dropsDone_ >= drop || !reading_; });
    }

private:
    void wakeReader() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    // The reader thread.
    void read()
    {
        const int count = snd_seq_poll_descriptors_count(seq_.get(), POLLIN);
        std::vector<pollfd> fds(count + 1);
        snd_seq_poll_descriptors(seq_.get(), fds.data(), count, POLLIN);
        fds[count] = {wake_, POLLIN, 0};
        while (true) {
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            std::uint64_t wakes = 0;
            [[maybe_unused]] const auto taken = ::read(wake_, &wakes, sizeof wakes);
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    break;
                if (dropsDone_ < dropsRequested_) {
                    snd_seq_drop_input(seq_.get());
                    snd_seq_drop_input_buffer(seq_.get());
                    snd_midi_event_reset_decode(decoder_.get());
                    sysex_.clear();
                    refusalsCounted_ = refusedByInputPool().value_or(refusalsCounted_);
                    dropsDone_ = dropsRequested_;
                    dropped_.notify_all();
                }
            }
            readPending();
        }
        std::lock_guard lock(mutex_);
        reading_ = false;
        dropped_.notify_all();
    }

    void readPending()
    {
        while (true) {
            // Asked only when the next call reads from the kernel, which is where an overflow
            // shows (see lose()).
            const int cellsWaiting = snd_seq_event_input_pending(seq_.get(), 0) == 0 ? inputCellsInUse() : 0;
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(seq_.get(), &event);
            if (result == -EAGAIN)
                return;
            if (result == -ENOSPC) {
                lose(cellsWaiting);
            } else if (result < 0) {
                // Cannot happen with a buffer as large as the pool, but an event that cannot be
                // read would block everything behind it for good.
                snd_seq_drop_input(seq_.get());
                lose(cellsWaiting);
                return;
            } else if (event->source.client == SND_SEQ_CLIENT_SYSTEM) {
                announced(*event);
            } else {
                decode(*event);
            }
        }
    }

    int inputCellsInUse() const
    {
        snd_seq_client_pool_t* pool = nullptr;
        snd_seq_client_pool_alloca(&pool);
        if (snd_seq_get_client_pool(seq_.get(), pool) < 0)
            return 0;
        return static_cast<int>(snd_seq_client_pool_get_input_pool(pool) - snd_seq_client_pool_get_input_free(pool));
    }

    // The kernel found the client's input full: it refused one or more events, and at this read
    // it has thrown away everything it still held, saying only that it did (-ENOSPC); its own
    // overflow counter is cleared unread. What can be known:
    // - the refused events: the input pool counts its failed allocations, one per refused event,
    //   and shows the count only in /proc/asound/seq/clients; an event larger than the whole pool
    //   is refused without being counted there, so at least one is;
    // - the events thrown away: not counted anywhere. The cells in use just before the read are
    //   one per short event (a system-exclusive message takes one per 28 bytes); events that
    //   arrived between that question and the read are missed.
    // So the count is exact for short messages unless the reader was held up between the two
    // calls, and otherwise the least number lost.
    void lose(int cellsWaiting)
    {
        sysex_.clear();
        snd_midi_event_reset_decode(decoder_.get());
        std::uint64_t refused = 1;
        if (const auto total = refusedByInputPool(); total && *total > refusalsCounted_) {
            refused = *total - refusalsCounted_;
            refusalsCounted_ = *total;
        }
        std::lock_guard lock(mutex_);
        for (InputRoute* route : inputs_)
            route->receiver->lost(static_cast<std::uint64_t>(cellsWaiting) + refused);
    }

    // The number of events the client's input pool has refused since it was made.
    std::optional<std::uint64_t> refusedByInputPool() const
    {
        std::ifstream clients("/proc/asound/seq/clients");
        const std::string ours = "Client " + std::to_string(client_) + " : "; // our number has 3 digits
        bool inOurs = false;
        bool inInputPool = false;
        for (std::string line; std::getline(clients, line);) {
            if (line.rfind("Client ", 0) == 0) {
                if (inOurs)
                    break;
                inOurs = line.rfind(ours, 0) == 0;
            } else if (inOurs && line.rfind("  Input pool", 0) == 0) {
                inInputPool = true;
            } else if (inInputPool && line.find("Alloc failures") != std::string::npos) {
                return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
            }
        }
        return std::nullopt;
    }

    // Programs and subscriptions coming and going. A port that reappears at an address is not
    // connected again: the user chooses it again.
    void announced(const snd_seq_event_t& event)
    {
        const auto goneWhen = [&](auto matches) {
            std::lock_guard lock(mutex_);
            for (InputRoute* route : inputs_)
                if (!route->gone && matches(route->source)) {
                    route->gone = true;
                    route->receiver->sourceGone();
                }
        };
        switch (event.type) {
        case SND_SEQ_EVENT_PORT_EXIT:
            goneWhen([&](Address s) { return s.client == event.data.addr.client && s.port == event.data.addr.port; });
            break;
        case SND_SEQ_EVENT_CLIENT_EXIT:
            goneWhen([&](Address s) { return s.client == event.data.addr.client; });
            break;
        case SND_SEQ_EVENT_PORT_UNSUBSCRIBED: // somebody else removed it, or its port went
            if (event.data.connect.dest.client == client_ && event.data.connect.dest.port == in_)
                goneWhen([&](Address s) {
                    return s.client == event.data.connect.sender.client && s.port == event.data.connect.sender.port;
                });
            break;
        default:
            break;
        }
    }

    void decode(const snd_seq_event_t& event)
    {
        if (event.type == SND_SEQ_EVENT_SYSEX) {
            // Raw MIDI ports hand a long message over in chunks; the receiver gets it whole.
            const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
            const std::size_t size = event.data.ext.len;
            if (size == 0)
                return;
            if (bytes[0] == SysexStart)
                sysex_.clear();
            else if (sysex_.empty())
                return; // the rest of a message whose start was dropped
            sysex_.insert(sysex_.end(), bytes, bytes + size);
            if (sysex_.back() == SysexEnd) {
                deliver(sysex_.data(), sysex_.size());
                sysex_.clear();
            }
            return;
        }
        std::uint8_t bytes[32]; // a 14-bit controller or an (N)RPN decodes to up to four messages
        const long size = snd_midi_event_decode(decoder_.get(), bytes, sizeof bytes, &event);
        for (long at = 0; at < size;) {
            const std::size_t length = std::min<std::size_t>(messageLength(bytes[at]), size - at);
            if (bytes[at] < 0xF8)
                sysex_.clear(); // any status but a real-time one ends an unfinished message
            deliver(bytes + at, length);
            at += static_cast<long>(length);
        }
    }

    void deliver(const std::uint8_t* message, std::size_t size)
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        for (InputRoute* route : inputs_)
            route->receiver->receive(message, size, std::chrono::duration<double>(now - route->opened).count());
    }

    std::unique_ptr<snd_seq_t, SeqCloser> seq_;
    int client_ = -1;
    int out_ = -1;
    int in_ = -1;
    int wake_ = -1;
    std::string ownOutputName_;

    std::mutex sendMutex_;
    Codec encoder_ = newCodec(16);

    // The reader's own.
    Codec decoder_ = [] {
        Codec codec = newCodec(16);
        snd_midi_event_no_status(codec.get(), 1); // every message with its status byte
        return codec;
    }();
    std::vector<std::uint8_t> sysex_;
    std::uint64_t refusalsCounted_ = 0;

    // Guards what follows; the reader calls the receivers while holding it, so that a closed
    // input's receiver is never called once closeInput() has taken it out.
    std::mutex mutex_;
    std::condition_variable dropped_;
    std::vector<InputRoute*> inputs_;
    std::uint64_t dropsRequested_ = 0;
    std::uint64_t dropsDone_ = 0;
    bool stopping_ = false;
    bool reading_ = true;

    std::thread reader_; // last: started once everything above exists
};

class AlsaOutput final : public MidiOutputLink {
public:
    // The default route: "MIDI out" alone.
    AlsaOutput(std::shared_ptr<Sequencer> sequencer, std::string name)
        : sequencer_(std::move(sequencer)), name_(std::move(name))
    {
    }

    AlsaOutput(std::shared_ptr<Sequencer> sequencer, std::string name, Address peer)
        : sequencer_(std::move(sequencer)), name_(std::move(name)), peer_(peer)
    {
        ownsConnection_ = sequencer_->connectOutput(peer);
    }

    ~AlsaOutput() override
    {
        if (ownsConnection_ && !gone_)
            sequencer_->disconnectOutput(peer_);
    }

    void send(const std::uint8_t* message, std::size_t size) override
    {
        if (peer_.client >= 0 && (gone_ || !sequencer_->outputConnected(peer_))) {
            gone_ = true;
            throw MidiError(midi_errors::outputGone(name_));
        }
        if (const int err = sequencer_->send(message, size); err < 0)
            throw MidiError(midi_errors::sendRefused(name_, alsaText(err)));
    }

private:
    std::shared_ptr<Sequencer> sequencer_;
    std::string name_;
    Address peer_;
    bool ownsConnection_ = false;
    bool gone_ = false;
};

class AlsaInput final : public MidiInputLink {
public:
    AlsaInput(std::shared_ptr<Sequencer> sequencer, Address source, MidiReceiver& receiver)
        : sequencer_(std::move(sequencer)), route_{source, &receiver}
    {
        sequencer_->openInput(route_);
    }
    ~AlsaInput() override { sequencer_->closeInput(route_); }

private:
    std::shared_ptr<Sequencer> sequencer_;
    InputRoute route_;
};

class AlsaMidiService final : public MidiService {
public:
    explicit AlsaMidiService(const std::string& clientName) : sequencer_(std::make_shared<Sequencer>(clientName)) {}

    std::string name() const override { return "ALSA"; }
    std::vector<std::string> outputPorts() override { return sequencer_->ports(OutputCaps); }
    std::vector<std::string> inputPorts() override { return sequencer_->ports(InputCaps); }
    bool offersOutput(const std::string& name) override { return sequencer_->isOffered(name, OutputCaps); }
    bool offersInput(const std::string& name) override { return sequencer_->isOffered(name, InputCaps); }
    std::string defaultOutputName() const override { return sequencer_->ownOutputName(); }

    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override
    {
        return std::make_unique<AlsaOutput>(sequencer_, port, sequencer_->find(port, OutputCaps));
    }

    std::unique_ptr<MidiOutputLink> openDefaultOutput() override
    {
        return std::make_unique<AlsaOutput>(sequencer_, sequencer_->ownOutputName());
    }

    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        return std::make_unique<AlsaInput>(sequencer_, sequencer_->find(port, InputCaps), receiver);
    }

private:
    std::shared_ptr<Sequencer> sequencer_; // shared with the links, which may outlive the service
};

} // namespace

std::unique_ptr<MidiService> openAlsaMidiService(const std::string& clientName)
{
    // Checked first so that a machine without a sequencer gets one plain sentence instead of
    // libasound's complaints on the terminal.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        throw MidiError(std::string("/dev/snd/seq: ") + std::strerror(errno));
    return std::make_unique<AlsaMidiService>(clientName);
}
