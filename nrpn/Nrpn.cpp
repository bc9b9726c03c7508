// SPDX-License-Identifier: GPL-3.0-or-later
#include "Nrpn.h"

#include <algorithm>

namespace nrpn {

namespace {
std::uint8_t status(int channel)
{
    return static_cast<std::uint8_t>(midi::ControlChange | ((channel - 1) & 0x0F));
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

} // namespace nrpn
