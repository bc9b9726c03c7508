// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kept sound: the last value set for each parameter on each channel, so that it can be
// shown again when its parameter is picked and given back to a synth that may have lost it (a
// reset, a restart, a port opened anew).

#include "ControlerInfo.h"
#include "Nrpn.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sound {

// Whether channel (1 to 16), parameter (0 to 26) and value (within the parameter's range) can
// be set.
bool isSettable(int channel, int parameter, int value);

struct KeptValue {
    int channel;
    int parameter;
    int value;
    bool operator==(const KeptValue& other) const
    {
        return channel == other.channel && parameter == other.parameter && value == other.value;
    }
};

class KeptSound {
public:
    KeptSound();

    // Keeps `value` for the parameter on the channel. False, keeping nothing, when it is not
    // settable.
    bool keep(int channel, int parameter, int value);
    std::optional<int> value(int channel, int parameter) const;
    void forget(int channel, int parameter);
    void forget(int channel);
    void forgetAll();

    bool empty() const { return channels() == 0; }
    // The channels that have a kept value.
    nrpn::Channels channels() const;
    // Every kept value, in channel order and, within a channel, in parameter-number order.
    std::vector<KeptValue> values() const;

    bool operator==(const KeptSound& other) const { return values_ == other.values_; }
    bool operator!=(const KeptSound& other) const { return !(*this == other); }

private:
    // Every range fits in 16 bits; this value is none of them.
    static constexpr std::int16_t Unset = INT16_MIN;
    std::array<std::array<std::int16_t, ControlerCount>, nrpn::ChannelCount> values_;
};

// The messages that give the sound back on `channels`: on each of them that has a kept value,
// in channel order, the NRPN init and then each kept value's group in parameter-number order.
// `initChannel` (1 to 16; 0 for none) has its init in any case, in its place among the others:
// "Init NRPN" and a MIDI Start send it whether or not there is a sound to give back.
std::vector<ShortMessage> givingBack(const KeptSound& sound, nrpn::Channels channels, int initChannel = 0);

} // namespace sound
