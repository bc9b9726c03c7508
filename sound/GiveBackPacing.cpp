// SPDX-License-Identifier: GPL-3.0-or-later
#include "GiveBackPacing.h"

#include <algorithm>
#include <utility>

namespace sound {

void GiveBackPacing::lost(nrpn::Channels channels, bool reset, Clock::time_point now)
{
    if (channels == 0)
        return;
    const Clock::time_point settled = reset ? now + settle_ : now;
    if (pending_ == 0) {
        burstBegan_ = now;
        due_ = lastGiven_ ? std::max(settled, *lastGiven_ + spacing_) : settled;
    } else {
        // A later reset of the same burst is waited for too, but a flood of them never holds the
        // sound back for longer than one spacing.
        due_ = std::max(due_, std::min(settled, burstBegan_ + settle_ + spacing_));
    }
    pending_ |= channels;
}

std::optional<GiveBackPacing::Clock::time_point> GiveBackPacing::due() const
{
    if (pending_ == 0)
        return std::nullopt;
    return due_;
}

nrpn::Channels GiveBackPacing::take(Clock::time_point now)
{
    if (pending_ == 0 || now < due_)
        return 0;
    lastGiven_ = now;
    return std::exchange(pending_, nrpn::Channels(0));
}

} // namespace sound
