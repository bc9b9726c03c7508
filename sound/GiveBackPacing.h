// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the kept sound is given back after what the watched input heard: once for a burst of
// resets and Starts, after the receivers have had time to finish their own reset, and never
// sooner than `spacing` after the last time, however fast they come.

#include "KeptSound.h"

#include <chrono>
#include <optional>

namespace sound {

class GiveBackPacing {
public:
    using Clock = std::chrono::steady_clock;

    // A receiver on the same cable hears a reset as we do and has finished it well within
    // `settle`; `spacing` bounds how often a flood of them makes us give the sound back.
    GiveBackPacing(Clock::duration settle, Clock::duration spacing) : settle_(settle), spacing_(spacing) {}

    // The receivers may have lost the sound on `channels` at `now`: through a reset, which they
    // need time to finish, or at a Start, which needs none.
    void lost(nrpn::Channels channels, bool reset, Clock::time_point now);
    // When the pending give-back is due; none when nothing is pending.
    std::optional<Clock::time_point> due() const;
    // The channels to give the sound back on at `now`: none before the give-back is due. What is
    // taken counts as given at `now`.
    nrpn::Channels take(Clock::time_point now);
    void cancel() { pending_ = 0; }

private:
    Clock::duration settle_;
    Clock::duration spacing_;
    nrpn::Channels pending_ = 0;
    Clock::time_point burstBegan_;
    Clock::time_point due_;
    std::optional<Clock::time_point> lastGiven_;
};

} // namespace sound
