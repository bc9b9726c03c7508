// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reader.h"

#include "MidiConstants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace alsa {

namespace {

// The longest the window's thread waits for the reader to drop what waited. The reader drops
// between two events, so only a receiver that breaks its promise not to block holds it up longer.
constexpr auto DropWait = std::chrono::milliseconds(40);

// The length of the MIDI message that starts with `status`, for splitting decoded bytes.
std::size_t messageLength(std::uint8_t status)
{
    switch (status & 0xF0) {
    case midi::ProgramChange:
    case midi::ChannelPressure:
        return 2;
    case midi::SysexStart:
        return status == midi::SongPosition ? 3
               : status == midi::TimeCodeQuarterFrame || status == midi::SongSelect ? 2
                                                                                   : 1;
    default:
        return 3;
    }
}

} // namespace

Reader::Reader(Client& client, Connections& connections) : client_(client), connections_(connections), losses_(client)
{
    snd_midi_event_t* decoder = nullptr;
    check(snd_midi_event_new(16, &decoder));
    decoder_.reset(decoder);
    snd_midi_event_no_status(decoder, 1); // every message with its status byte
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
        throw MidiError(std::string("ALSA sequencer: ") + std::strerror(errno));
    thread_ = std::thread(&Reader::run, this);
}

Reader::~Reader()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    ::close(wake_);
}

void Reader::add(InputRoute& route)
{
    std::lock_guard lock(mutex_);
    for (const InputRoute* open : routes_)
        if (open->source == route.source)
            throw MidiError("ALSA sequencer: the input port is already open");
    route.ownsConnection = connections_.connectInput(route.source);
    routes_.push_back(&route);
}

void Reader::remove(InputRoute& route)
{
    std::lock_guard lock(mutex_);
    routes_.erase(std::find(routes_.begin(), routes_.end(), &route));
    if (route.ownsConnection)
        connections_.disconnectInput(route.source);
}

bool Reader::gone(const InputRoute& route)
{
    std::lock_guard lock(mutex_);
    return route.gone;
}

void Reader::dropWaitingInput()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t drop = ++dropsRequested_;
    wake();
    dropped_.wait_for(lock, DropWait, [&] { return dropsDone_ >= drop || !reading_; });
}

void Reader::wake() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

// The reader thread.
void Reader::run()
{
    snd_seq_t* seq = client_.seq();
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(count + 1);
    snd_seq_poll_descriptors(seq, fds.data(), count, POLLIN);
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
        }
        readPending();
    }
    std::lock_guard lock(mutex_);
    reading_ = false;
    dropped_.notify_all();
}

void Reader::dropIfAsked()
{
    {
        std::lock_guard lock(mutex_);
        if (!dropAsked())
            return;
        snd_seq_t* seq = client_.seq();
        snd_seq_drop_input(seq);
        snd_seq_drop_input_buffer(seq);
        snd_midi_event_reset_decode(decoder_.get());
        sysex_.reset();
        losses_.settle();
        dropsDone_ = dropsRequested_;
        dropped_.notify_all();
    }
    // The announcements that waited went with the input: one may have told of a port change.
    portChanges_.tell();
}

void Reader::readPending()
{
    snd_seq_t* seq = client_.seq();
    while (true) {
        dropIfAsked(); // between any two events, however many keep coming
        // Asked only when the next call reads from the kernel, which is where an overflow
        // shows (see InputLosses).
        const int cellsWaiting = snd_seq_event_input_pending(seq, 0) == 0 ? losses_.cellsInUse() : 0;
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(seq, &event);
        if (result == -EAGAIN)
            return;
        if (result == -ENOSPC) {
            lose(cellsWaiting);
        } else if (result < 0) {
            // Cannot happen with a buffer as large as the pool, but an event that cannot be
            // read would block everything behind it for good.
            snd_seq_drop_input(seq);
            lose(cellsWaiting);
            return;
        } else if (event->source.client == SND_SEQ_CLIENT_SYSTEM) {
            announced(*event);
        } else if (anyInputOpen()) {
            decode(*event);
        }
    }
}

void Reader::lose(int cellsWaiting)
{
    sysex_.reset();
    snd_midi_event_reset_decode(decoder_.get());
    tellLost(losses_.overflowed(cellsWaiting));
}

void Reader::tellLost(std::uint64_t messages)
{
    std::lock_guard lock(mutex_);
    for (InputRoute* route : routes_)
        route->receiver->lost(messages);
}

// A port that reappears at an address is not connected again here: the input component opens it
// again when the port lists are counted again.
void Reader::announced(const snd_seq_event_t& event)
{
    if (client_.changesPortList(event) || client_.disconnectedFromOut(event))
        portChanges_.tell();
    std::lock_guard lock(mutex_);
    if (dropAsked())
        return; // from before the drop: the routes now may be the next opening's
    if (const auto disconnected = client_.disconnectedFromIn(event)) {
        for (InputRoute* route : routes_)
            if (!route->gone && route->source == *disconnected)
                connectAgain(*route);
    } else if (const auto gone = client_.goneIn(event)) {
        for (InputRoute* route : routes_)
            if (!route->gone && gone->matches(route->source))
                tellGone(*route);
    }
}

// The user chose that port, so a connection that another program removed is made again while
// the port is there. A connection that stands again was made by us at an earlier telling of the
// same removal (the sequencer tells it to the announcements' subscribers and to the port) or by
// another program since, whose it then stays: it is left as it is.
void Reader::connectAgain(InputRoute& route)
{
    if (connections_.inputConnected(route.source))
        return;
    try {
        route.ownsConnection = connections_.connectInput(route.source);
    } catch (const MidiError&) {
        tellGone(route); // the port is going away, or no longer lets us connect
    }
}

void Reader::tellGone(InputRoute& route)
{
    route.gone = true;
    route.receiver->sourceGone();
}

bool Reader::anyInputOpen()
{
    std::lock_guard lock(mutex_);
    // An event read before a drop that was asked meanwhile belongs to before it.
    return !dropAsked() && !routes_.empty();
}

void Reader::decode(const snd_seq_event_t& event)
{
    const Address source{event.source.client, event.source.port};
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        // Raw MIDI ports hand a long message over in chunks; the receiver gets it whole.
        deliverAssembled(source, sysex_.take(static_cast<const std::uint8_t*>(event.data.ext.ptr), event.data.ext.len));
        return;
    }
    std::uint8_t bytes[32]; // a 14-bit controller or an (N)RPN decodes to up to four messages
    const long size = snd_midi_event_decode(decoder_.get(), bytes, sizeof bytes, &event);
    for (long at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(messageLength(bytes[at]), size - at);
        deliverAssembled(source, sysex_.take(bytes + at, length));
        at += static_cast<long>(length);
    }
}

void Reader::deliverAssembled(Address source, SysexAssembly::Outcome outcome)
{
    if (outcome.lost > 0)
        tellLost(outcome.lost);
    if (outcome.size > 0)
        deliver(source, outcome.message, outcome.size);
}

void Reader::deliver(Address source, const std::uint8_t* message, std::size_t size)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // What a patchbay connected to "MIDI in" is heard as JACK hears it, by the open input; a
    // port chosen in an input is heard by that input alone.
    const bool chosen =
        std::any_of(routes_.begin(), routes_.end(), [&](const InputRoute* route) { return route->source == source; });
    for (InputRoute* route : routes_)
        if (!chosen || route->source == source)
            route->receiver->receive(message, size, std::chrono::duration<double>(now - route->opened).count());
}

} // namespace alsa
