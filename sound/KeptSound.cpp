// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptSound.h"

namespace sound {

// Stores one 16-bit slot per channel and parameter and turns the filled slots into MIDI messages.
// Channels count from 1 and parameters from 0, so only the channel is shifted when indexing.
// Writes pass the range check here, whose index tests come before the table lookup they protect.
// Readers go through value(), which turns the Unset mark into nullopt, and givingBack() builds its
// list from that and the channel mask.
bool isSettable(int channel, int parameter, int value)
{
    return channel >= 1 && channel <= nrpn::ChannelCount && parameter >= 0 && parameter < ControlerCount
        && value >= ControlerInfo[parameter].Min && value <= ControlerInfo[parameter].Max;
}

KeptSound::KeptSound()
{
    forgetAll();
}

bool KeptSound::keep(int channel, int parameter, int value)
{
    if (!isSettable(channel, parameter, value))
        return false;
    // The cast loses nothing: the value is within its parameter's range, which fits in 16 bits and
    // excludes Unset.
    values_[channel - 1][parameter] = static_cast<std::int16_t>(value);
    return true;
}

std::optional<int> KeptSound::value(int channel, int parameter) const
{
    if (channel < 1 || channel > nrpn::ChannelCount || parameter < 0 || parameter >= ControlerCount)
        return std::nullopt;
    const std::int16_t kept = values_[channel - 1][parameter];
    return kept == Unset ? std::nullopt : std::optional<int>(kept);
}

void KeptSound::forget(int channel, int parameter)
{
    // value() doubles as the bounds check, so a bad channel or parameter never reaches the array.
    if (value(channel, parameter))
        values_[channel - 1][parameter] = Unset;
}

void KeptSound::forget(int channel)
{
    if (channel >= 1 && channel <= nrpn::ChannelCount)
        values_[channel - 1].fill(Unset);
}

void KeptSound::forgetAll()
{
    for (auto& channel : values_)
        channel.fill(Unset);
}

nrpn::Channels KeptSound::channels() const
{
    nrpn::Channels kept = 0;
    for (int channel = 1; channel <= nrpn::ChannelCount; ++channel)
        for (std::int16_t value : values_[channel - 1])
            if (value != Unset) {
                kept |= nrpn::channelBit(channel);
                // One kept value settles the channel; this leaves only the inner loop.
                break;
            }
    return kept;
}

std::vector<KeptValue> KeptSound::values() const
{
    std::vector<KeptValue> kept;
    for (int channel = 1; channel <= nrpn::ChannelCount; ++channel)
        for (int parameter = 0; parameter < ControlerCount; ++parameter)
            if (const std::optional<int> v = value(channel, parameter))
                kept.push_back({channel, parameter, *v});
    return kept;
}

std::vector<ShortMessage> givingBack(const KeptSound& sound, nrpn::Channels channels, int initChannel)
{
    // Channels asked for but holding nothing drop out here. With sound kept on 1 and 3, only 3
    // asked for and initChannel 2, the result is init 2, init 3, then channel 3's groups.
    const nrpn::Channels given = channels & sound.channels();
    std::vector<ShortMessage> messages;
    for (int channel = 1; channel <= nrpn::ChannelCount; ++channel) {
        if (channel == initChannel || (given & nrpn::channelBit(channel)))
            messages.push_back(nrpn::initMessage(channel));
        if (!(given & nrpn::channelBit(channel)))
            continue;
        for (int parameter = 0; parameter < ControlerCount; ++parameter)
            if (const std::optional<int> value = sound.value(channel, parameter))
                for (const ShortMessage& m : nrpn::valueGroup(channel, parameter, *value))
                    messages.push_back(m);
    }
    return messages;
}

} // namespace sound
