// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counting what the kernel throws away when the client's input is full.
//
// The kernel then refuses one or more events, and at the next read throws away everything it
// still held, saying only that it did (-ENOSPC); its own overflow counter is cleared unread.
// What can be known:
// - the refused events: the input pool counts its failed allocations, one per refused event,
//   and shows the count only in /proc/asound/seq/clients; an event larger than the whole pool
//   is refused without being counted there, so at least one is;
// - the events thrown away: not counted anywhere. The cells in use just before the read are
//   one per short event (a system-exclusive message takes one per 28 bytes); events that
//   arrived between that question and the read are missed.
// So the count is exact for short messages unless the reader was held up between the two
// calls, and then the least number lost; a system-exclusive message thrown away counts once per
// cell it held, as nothing tells its cells from those of short ones.

#include "Client.h"

#include <cstdint>
#include <optional>

namespace alsa {

class InputLosses {
public:
    explicit InputLosses(const Client& client) : client_(client) {}

    // The cells of the client's input pool in use now; asked just before a read that may
    // report an overflow.
    int cellsInUse() const;
    // The messages lost in an overflow that the read after `cellsWaiting` reported.
    std::uint64_t overflowed(int cellsWaiting);
    // Everything refused so far is accounted for: the input was dropped on purpose.
    void settle();

private:
    // The number of events the client's input pool has refused since it was made.
    std::optional<std::uint64_t> refusedByInputPool() const;

    const Client& client_;
    std::uint64_t refusalsCounted_ = 0;
};

} // namespace alsa
