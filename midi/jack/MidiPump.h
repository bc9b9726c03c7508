// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving MIDI bytes between the program's threads and JACK's process cycle.
//
// process() runs on JACK's process thread every cycle and never locks, allocates, prints or
// waits. Bytes cross through single-producer single-consumer rings that live as long as the
// client. Every output link writes into the one ring of "MIDI out" (a lock keeps them one
// producer); the input ring is filled only while an input captures, and read by the input
// link's worker.

#include "ByteRing.h"
#include "InputPieces.h"
#include "ServerShutdown.h"

#include <jack/jack.h>

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace jack {

class MidiPump {
public:
    MidiPump(jack_client_t* jack, jack_port_t* out, jack_port_t* in, const ServerShutdown& shutdown);
    ~MidiPump();
    MidiPump(const MidiPump&) = delete;
    MidiPump& operator=(const MidiPump&) = delete;

    // Once everything the process callback reads is in place.
    void beginCycles() { started_.store(true, std::memory_order_release); }
    int process(jack_nframes_t nframes);

    // Output: throws MidiError (naming `port`) when the message is longer than JACK takes in
    // one piece or the ring is full.
    void queue(const std::uint8_t* message, std::size_t size, const std::string& port);
    // What is queued from now on waits in the ring until the matching releaseOutput(): a link's
    // connection is being made (after an earlier link's was removed), and what it sends must
    // reach its own port alone. Holds are released in the order they were taken, each letting
    // out what was queued before the next one.
    void holdOutput();
    void releaseOutput();
    // Where the output queued so far ends, for flushOutput.
    std::size_t outputQueued();
    // Lets what was queued up to `end` go out while the connections still stand; what cannot go
    // out in time is dropped, so that it never reaches a port connected later. False when it
    // was dropped, or the server has shut down.
    bool flushOutput(std::size_t end);

    // Input, one capture at a time: begun before its connection is made, stopped before it is
    // removed.
    void beginCapture();
    void stopCapturing() { capturing_.store(false); }
    // After stopCapturing(): waits (bounded) until no cycle that began while capturing is still
    // in the input ring, then empties it. Only a cycle already inside the callback is waited
    // for, and it never blocks, so a stalled or idle graph does not hold this up. False when the
    // bound passed or the server has shut down: the ring is left as it is, and asked again at
    // the next capture.
    bool letGoOfInput();
    // For the input link's worker: waitForInput returns when there may be something to do (a
    // wake for nothing is harmless); takeInput takes the next waiting message (empty: a cut
    // record), or says there is none.
    void waitForInput();
    void wakeInput() { sem_post(&inWake_); }
    bool takeInput(std::vector<std::uint8_t>& message, jack_nframes_t& frame);
    // Input messages lost to a full ring since the capture began, but those the worker counts
    // at a cut record (see InputPieces).
    std::uint64_t inputDropped() const { return inDropped_.load(std::memory_order_relaxed); }

private:
    void drainOutput(void* buffer, std::uint64_t cycle);
    void captureInput(void* buffer);

    jack_client_t* jack_;
    jack_port_t* outPort_;
    jack_port_t* inPort_;
    const ServerShutdown& shutdown_;
    std::size_t maxOutputMessage_ = 0;

    std::atomic<bool> started_{false};
    std::atomic<std::uint64_t> cyclesBegun_{0};
    std::atomic<std::uint64_t> cycles_{0}; // cycles over

    ByteRing outRing_;
    std::mutex sendMutex_; // one producer at a time
    // Output records that start before this ring position are dropped, not sent.
    std::atomic<std::size_t> discardBefore_{0};
    std::deque<std::size_t> holds_; // where each hold begins; under sendMutex_
    // Output records from this ring position on wait: the first of holds_.
    std::atomic<std::size_t> holdFrom_{NoHold};
    static constexpr std::size_t NoHold = ~std::size_t(0);
    // The cycle that last put a message into the port buffer.
    std::atomic<std::uint64_t> lastSendCycle_{0};

    ByteRing inRing_;
    InputPieces inPieces_; // the process thread's; reset by beginCapture(), when no cycle captures
    std::atomic<bool> capturing_{false};
    std::atomic<std::uint64_t> inDropped_{0};
    sem_t inWake_{};
};

} // namespace jack
