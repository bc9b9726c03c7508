// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiPump.h"

#include "MidiService.h"
#include "WaitFor.h"

#include <jack/midiport.h>

#include <cerrno>
#include <chrono>

namespace jack {

namespace {

constexpr std::size_t OutputRingBytes = 128 * 1024; // some 18 000 short messages
// A full port buffer (32 KiB) in each of two cycles: only a worker that falls behind by more
// than that drops input, and every drop is reported.
constexpr std::size_t InputRingBytes = 64 * 1024;
constexpr auto LetGoTimeout = std::chrono::milliseconds(500);
constexpr auto FlushTimeout = std::chrono::milliseconds(1000);

// Ring records: an output message is [OutputHeader][bytes], an input message [InputHeader][bytes]
// (no bytes: a cut record, see InputPieces).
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

} // namespace

MidiPump::MidiPump(jack_client_t* jack, jack_port_t* out, jack_port_t* in, const ServerShutdown& shutdown)
    : jack_(jack), outPort_(out), inPort_(in), shutdown_(shutdown), outRing_(OutputRingBytes), inRing_(InputRingBytes)
{
    // What always fits into an empty port buffer, events table included.
    const std::size_t portBytes = jack_port_type_get_buffer_size(jack, JACK_DEFAULT_MIDI_TYPE);
    maxOutputMessage_ = std::min(portBytes > 0 ? portBytes / 2 : std::size_t(1024), OutputRingBytes / 2);
    sem_init(&inWake_, 0, 0);
}

MidiPump::~MidiPump()
{
    sem_destroy(&inWake_);
}

void MidiPump::queue(const std::uint8_t* message, std::size_t size, const std::string& port)
{
    if (size > maxOutputMessage_)
        throw MidiError("A MIDI message of " + std::to_string(size) + " bytes is longer than JACK takes in one piece ("
                        + std::to_string(maxOutputMessage_) + " bytes)");
    const OutputHeader header{std::uint32_t(size)};
    std::lock_guard lock(sendMutex_);
    if (!outRing_.write(&header, sizeof header, message, size))
        throw MidiError("The JACK MIDI output buffer of \"" + port + "\" is full: the JACK server is not taking messages");
}

void MidiPump::holdOutput()
{
    std::lock_guard lock(sendMutex_);
    holds_.push_back(outRing_.writePosition());
    holdFrom_.store(holds_.front(), std::memory_order_release);
}

void MidiPump::releaseOutput()
{
    std::lock_guard lock(sendMutex_);
    holds_.pop_front();
    holdFrom_.store(holds_.empty() ? NoHold : holds_.front(), std::memory_order_release);
}

std::size_t MidiPump::outputQueued()
{
    std::lock_guard lock(sendMutex_);
    return outRing_.writePosition();
}

bool MidiPump::flushOutput(std::size_t queued)
{
    if (shutdown_.happened())
        return false;
    // Out once the cycles have taken it from the ring, and once the cycle that put the last of
    // it into the port buffer and the one after it are over: by then every client of the
    // graph has read that buffer.
    const bool out = waitFor(
        [&] {
            return shutdown_.happened()
                   || (outRing_.readPosition() >= queued && cycles_.load() >= lastSendCycle_.load() + 2);
        },
        FlushTimeout);
    if (!out) {
        std::size_t before = discardBefore_.load();
        while (before < queued && !discardBefore_.compare_exchange_weak(before, queued)) {
        }
    }
    return out && !shutdown_.happened();
}

void MidiPump::beginCapture()
{
    inRing_.reset();
    inPieces_.reset();
    inDropped_ = 0;
    capturing_.store(true, std::memory_order_release);
}

bool MidiPump::letGoOfInput()
{
    // A cycle counted as begun after `capturing_` was cleared sees it clear; those begun before
    // are over once as many cycles are over. No further cycle is needed, so a stalled server
    // does not matter.
    const std::uint64_t begun = cyclesBegun_.load();
    const bool letGo = waitFor([&] { return shutdown_.happened() || cycles_.load() >= begun; }, LetGoTimeout);
    if (!letGo || shutdown_.happened())
        return false;
    inRing_.reset();
    return true;
}

void MidiPump::waitForInput()
{
    while (sem_wait(&inWake_) != 0 && errno == EINTR) {
    }
}

bool MidiPump::takeInput(std::vector<std::uint8_t>& message, jack_nframes_t& frame)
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

// The process thread: real-time, no locks, no allocation, no waiting.
int MidiPump::process(jack_nframes_t nframes)
{
    if (!started_.load(std::memory_order_acquire))
        return 0;
    cyclesBegun_.fetch_add(1);
    const std::uint64_t cycle = cycles_.load(std::memory_order_relaxed);
    // Cleared in every cycle: JACK2 hands a port with one connection its source's buffer
    // itself, so anything left in it would reach the peer again.
    void* out = jack_port_get_buffer(outPort_, nframes);
    jack_midi_clear_buffer(out);
    drainOutput(out, cycle);
    if (capturing_.load())
        captureInput(jack_port_get_buffer(inPort_, nframes));
    cycles_.store(cycle + 1);
    return 0;
}

// Moves whole messages, in order, from the ring into the port buffer; what does not fit into
// this cycle stays at the front of the ring for the next one.
void MidiPump::drainOutput(void* buffer, std::uint64_t cycle)
{
    const std::size_t discardBefore = discardBefore_.load(std::memory_order_acquire);
    const std::size_t holdFrom = holdFrom_.load(std::memory_order_acquire);
    bool sent = false;
    OutputHeader header;
    while (outRing_.readable() >= sizeof header && outRing_.readPosition() < holdFrom) {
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

void MidiPump::captureInput(void* buffer)
{
    const jack_nframes_t cycleStart = jack_last_frame_time(jack_);
    jack_nframes_t frame = cycleStart;
    const auto queue = [&](const void* bytes, std::size_t size) {
        const InputHeader header{std::uint32_t(size), frame};
        return inRing_.write(&header, sizeof header, bytes, size);
    };
    const bool cutQueued = inPieces_.queueOwedCut(queue);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        frame = cycleStart + event.time;
        if (const std::uint64_t lost = inPieces_.offer(event.buffer, event.size, queue); lost > 0)
            inDropped_.fetch_add(lost, std::memory_order_relaxed);
    }
    if (cutQueued || count > 0)
        sem_post(&inWake_);
}

} // namespace jack
