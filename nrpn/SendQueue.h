// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages waiting for an output that takes them only as fast as its receiver reads them: a
// whole sound given back can be more than a synth's input buffer holds at once, and what the
// user sends meanwhile must follow it, not overtake it.

#include "Nrpn.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

namespace nrpn {

// How soon a full receiver is offered the rest, and how long it may take none before the rest
// is given up.
constexpr auto FullReceiverRetry = std::chrono::milliseconds(2);
constexpr auto FullReceiverGivesUp = std::chrono::seconds(2);

class SendQueue {
public:
    using Clock = std::chrono::steady_clock;

    void add(const std::vector<ShortMessage>& messages)
    {
        if (waiting_.empty())
            lastTaken_ = Clock::now(); // the receiver's time to take them starts now
        waiting_.insert(waiting_.end(), messages.begin(), messages.end());
    }
    bool empty() const { return waiting_.empty(); }
    std::size_t size() const { return waiting_.size(); }
    void clear() { waiting_.clear(); }

    // Offers the waiting messages in order to `output`, anything with
    // OfferShort(status, data1, data2) that returns false, taking nothing, while it is full; at
    // most `budget` of them. True once the queue is empty. A failing offer raises, and its
    // message stays first in the queue.
    template <class Output>
    bool pump(Output& output, std::size_t budget)
    {
        const std::size_t before = waiting_.size();
        for (; budget > 0 && !waiting_.empty(); --budget) {
            const ShortMessage& m = waiting_.front();
            if (!output.OfferShort(m.status, m.data1, m.data2))
                break;
            waiting_.pop_front();
        }
        if (waiting_.size() < before)
            lastTaken_ = Clock::now();
        return waiting_.empty();
    }

    // Whether messages wait for a receiver that has taken none of them for FullReceiverGivesUp:
    // the rest is then to be given up.
    bool receiverGaveUp() const { return !waiting_.empty() && Clock::now() - lastTaken_ >= FullReceiverGivesUp; }

private:
    std::deque<ShortMessage> waiting_;
    Clock::time_point lastTaken_;
};

} // namespace nrpn
