// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a full input ring costs, counted in messages. A peer may hand a long system-exclusive
// message over in several events; once one of its pieces is lost, so is the message. Its
// later pieces are then dropped uncounted, and it is counted lost once:
// - here, when its first piece found the ring full;
// - by the input worker's assembly, when a later piece did: the worker holds the beginning,
//   and a cut record (an empty one) must reach it before anything queued after. The assembly
//   knows whether it already counted that message as too long.
//
// Used on JACK's process thread: no allocation, no lock.

#include "MidiConstants.h"

#include <cstddef>
#include <cstdint>

namespace jack {

class InputPieces {
public:
    // Offers the port's next event to `queue(bytes, size)`, which puts one record into the ring
    // (size 0: a cut record) and says false when it is full. Returns the messages to count
    // lost now.
    template <class Queue>
    std::uint64_t offer(const std::uint8_t* bytes, std::size_t size, Queue&& queue)
    {
        const Kind kind = arrive(bytes, size);
        if (kind == Kind::Dropped)
            return 0;
        queueOwedCut(queue); // before anything queued after the lost piece
        if (!cutOwed_ && queue(bytes, size))
            return 0;
        return notQueued(kind);
    }

    // Queues an owed cut record when there is room; true when it did. Called in every cycle too,
    // so that a loss is told without waiting for the port's next event.
    template <class Queue>
    bool queueOwedCut(Queue&& queue)
    {
        if (!cutOwed_ || !queue(nullptr, 0))
            return false;
        cutOwed_ = false;
        return true;
    }

    void reset() { *this = InputPieces(); }

private:
    // Dropped: uncounted, as a piece of a message already lost, or the rest of one whose start
    // never came.
    enum class Kind { Dropped, Whole, Start, Continuation };

    // Takes the port's next event.
    Kind arrive(const std::uint8_t* bytes, std::size_t size)
    {
        const std::uint8_t first = bytes[0];
        const bool endsSysex = bytes[size - 1] == midi::SysexEnd;
        if (midi::isRealTime(first))
            return Kind::Whole; // may come between the pieces
        if (first == midi::SysexStart) {
            inSysex_ = !endsSysex;
            sysexLost_ = false;
            return Kind::Start;
        }
        if (midi::isStatus(first) && first != midi::SysexEnd) {
            inSysex_ = sysexLost_ = false; // the end of any system-exclusive message
            return Kind::Whole;
        }
        if (!inSysex_)
            return Kind::Dropped;
        const bool partOfLost = sysexLost_;
        if (endsSysex)
            inSysex_ = sysexLost_ = false;
        return partOfLost ? Kind::Dropped : Kind::Continuation;
    }

    // An event of `kind` was not queued.
    std::uint64_t notQueued(Kind kind)
    {
        if (kind == Kind::Whole)
            return 1;
        sysexLost_ = inSysex_;
        if (kind == Kind::Start)
            return 1;
        cutOwed_ = true; // the worker counts it
        return 0;
    }

    bool inSysex_ = false;   // between a system-exclusive start and its end
    bool sysexLost_ = false; // ...and a piece of it is lost
    bool cutOwed_ = false;   // a cut record must go into the ring before the next event
};

} // namespace jack
