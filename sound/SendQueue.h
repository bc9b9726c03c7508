// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages waiting for an output that takes them only as fast as its receiver reads them: a
// whole sound given back can be more than a synth's input buffer holds at once, and what the
// user sends meanwhile must follow it, not overtake it.

#include "MidiErrors.h"
#include "MidiService.h"
#include "Nrpn.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

namespace sound {

// How soon a full receiver is offered the rest, and how long it may take none before the rest
// is given up.
constexpr auto FullReceiverRetry = std::chrono::milliseconds(2);
constexpr auto FullReceiverGivesUp = std::chrono::seconds(2);

class SendQueue {
public:
    using Clock = std::chrono::steady_clock;

    // What became of a turn of sending.
    enum class Turn {
        AllSent,      // nothing waits
        BudgetSpent,  // the receiver took all it was offered: offer the rest soon
        ReceiverFull, // offer the rest FullReceiverRetry later
    };

    void add(const std::vector<ShortMessage>& messages)
    {
        if (waiting_.empty())
            lastTaken_ = Clock::now(); // the receiver's time to take them starts now
        waiting_.insert(waiting_.end(), messages.begin(), messages.end());
    }
    bool empty() const { return waiting_.empty(); }
    std::size_t size() const { return waiting_.size(); }
    void clear() { waiting_.clear(); }

    // Offers at most `budget` waiting messages in order to `output`, anything with
    // OfferShort(status, data1, data2) that returns false, taking nothing, while it is full, and
    // ProductName() for the error. A failing offer drops what waits and raises. A receiver that
    // has taken nothing for FullReceiverGivesUp is given up: what waits is dropped, and the
    // error counts it.
    template <class Output>
    Turn send(Output& output, std::size_t budget)
    {
        const std::size_t before = waiting_.size();
        try {
            for (std::size_t left = budget; left > 0 && !waiting_.empty(); --left) {
                const ShortMessage& m = waiting_.front();
                if (!output.OfferShort(m.status, m.data1, m.data2))
                    break;
                waiting_.pop_front();
            }
        } catch (const MidiError&) {
            waiting_.clear();
            throw;
        }
        if (waiting_.size() < before)
            lastTaken_ = Clock::now();
        if (waiting_.empty())
            return Turn::AllSent;
        if (before - waiting_.size() == budget)
            return Turn::BudgetSpent;
        if (Clock::now() - lastTaken_ >= FullReceiverGivesUp) {
            const std::size_t dropped = waiting_.size();
            waiting_.clear();
            throw MidiError(midi_errors::receiverNotReading(
                output.ProductName(), dropped, std::chrono::seconds(FullReceiverGivesUp).count()));
        }
        return Turn::ReceiverFull;
    }

private:
    std::deque<ShortMessage> waiting_;
    Clock::time_point lastTaken_;
};

} // namespace sound
