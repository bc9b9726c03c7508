// SPDX-License-Identifier: GPL-3.0-or-later
#include "Nrpn.h"

#include <algorithm>

namespace nrpn {

namespace {
std::uint8_t status(int channel, std::uint8_t kind = midi::ControlChange)
{
    return static_cast<std::uint8_t>(kind | ((channel - 1) & 0x0F));
}
std::uint8_t dataByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}
} // namespace

std::array<ShortMessage, 3> valueGroup(int channel, int parameter, int value)
{
    const int word = std::clamp(dataWord(value), 0, 0x3FFF);
    const std::uint8_t s = status(channel);
    return {{{s, midi::NrpnLsb, static_cast<std::uint8_t>(parameter & 0x7F)},
             {s, midi::DataEntryMsb, static_cast<std::uint8_t>(word >> 7)},
             {s, midi::DataEntryLsb, static_cast<std::uint8_t>(word & 0x7F)}}};
}

ShortMessage initMessage(int channel)
{
    return {status(channel), midi::NrpnMsb, InitValue};
}

ShortMessage noteOn(int channel, int key, int velocity)
{
    return {status(channel, midi::NoteOn), dataByte(key), dataByte(velocity)};
}

// Velocity 64: what a keyboard without release velocity sends.
ShortMessage noteOff(int channel, int key)
{
    return {status(channel, midi::NoteOff), dataByte(key), 64};
}

std::array<ShortMessage, 2> silence(int channel)
{
    return {{{status(channel), midi::AllSoundOff, 0}, {status(channel), midi::AllNotesOff, 0}}};
}

} // namespace nrpn
