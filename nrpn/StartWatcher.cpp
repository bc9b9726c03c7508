// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartWatcher.h"

#include "MidiConstants.h"

#include <algorithm>
#include <iterator>

namespace nrpn {

namespace {

constexpr std::uint8_t SystemReset = 0xFF;
constexpr std::uint8_t ResetAllControllers = 121;
constexpr int AnyByte = -1; // a device number: any receiver's

// The system-exclusive messages that reset a whole synth.
const std::vector<int> ResetMessages[] = {
    {0xF0, 0x7E, AnyByte, 0x09, 0x01, 0xF7},                                     // GM System On
    {0xF0, 0x7E, AnyByte, 0x09, 0x03, 0xF7},                                     // GM2 System On
    {0xF0, 0x41, AnyByte, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},       // GS Reset
    {0xF0, 0x43, AnyByte, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},                   // XG System On
};

bool matches(const std::vector<std::uint8_t>& message, const std::vector<int>& pattern)
{
    return message.size() == pattern.size()
        && std::equal(pattern.begin(), pattern.end(), message.begin(),
                      [](int expected, std::uint8_t byte) { return expected == AnyByte || expected == byte; });
}

} // namespace

Heard hear(std::uint8_t status, std::uint8_t data1, const std::vector<std::uint8_t>& sysex)
{
    if (status == midi::Start)
        return {Heard::Start, AllChannels};
    if (status == SystemReset)
        return {Heard::Reset, AllChannels};
    if ((status & 0xF0) == midi::ControlChange && data1 == ResetAllControllers)
        return {Heard::Reset, channelBit((status & 0x0F) + 1)};
    if (status == midi::SysexStart
        && std::any_of(std::begin(ResetMessages), std::end(ResetMessages),
                       [&](const std::vector<int>& reset) { return matches(sysex, reset); }))
        return {Heard::Reset, AllChannels};
    return {};
}

} // namespace nrpn
