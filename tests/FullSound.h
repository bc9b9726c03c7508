// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound with a value on every parameter of every channel, spread over each range and reaching
// both of its ends: what a file of a whole sound must carry.

#include "KeptSound.h"

inline sound::KeptSound fullSound()
{
    sound::KeptSound sound;
    for (int channel = 1; channel <= nrpn::ChannelCount; ++channel)
        for (int parameter = 0; parameter < ControlerCount; ++parameter) {
            const TControlerInfo& info = ControlerInfo[parameter];
            const int step = (channel - 1 + parameter) % 16;
            sound.keep(channel, parameter, info.Min + int(long(info.Max - info.Min) * step / 15));
        }
    return sound;
}
