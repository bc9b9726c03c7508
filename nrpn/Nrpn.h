// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// NRPN messages for the AWE/SB-Live synth: a 14-bit value centred on 8192, sent as Control
// Change messages on one channel.

#include "MidiConstants.h"

#include <array>
#include <cstdint>

struct ShortMessage {
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

namespace nrpn {

constexpr std::uint8_t InitValue = 127; // with controller 99, NRPN MSB
constexpr int ValueOffset = 8192; // the data word that stands for a parameter value of 0

constexpr int ChannelCount = 16;

// A set of channels, channel c as bit c - 1.
using Channels = std::uint16_t;
constexpr Channels AllChannels = 0xFFFF;
constexpr Channels channelBit(int channel) { return Channels(1u << (channel - 1)); }

// The slider's minimum is at its top, so the top position gives the maximum value.
constexpr int sliderValue(int position, int min, int max) { return max + min - position; }
constexpr int dataWord(int value) { return value + ValueOffset; }

// Channel 1 to 16. The data MSB goes before the LSB: a receiver clears its data LSB when a
// data MSB arrives (MIDI 1.0), so the other order would lose every LSB.
std::array<ShortMessage, 3> valueGroup(int channel, int parameter, int value);
ShortMessage initMessage(int channel);

// The test note, key and velocity 0 to 127; its Note Off is a note-off message, which every
// receiver takes whatever it does with a Note On of velocity 0.
ShortMessage noteOn(int channel, int key, int velocity);
ShortMessage noteOff(int channel, int key);
// What stops a note that another program left hanging on the channel: All Sound Off, then All
// Notes Off.
std::array<ShortMessage, 2> silence(int channel);

// Sends a value group or the init message through anything with PutShort(status, data1, data2).
// A failing send raises and the messages after it are not sent.
template <class Output>
void sendValue(Output& output, int channel, int parameter, int value)
{
    for (const ShortMessage& m : valueGroup(channel, parameter, value))
        output.PutShort(m.status, m.data1, m.data2);
}

template <class Output>
void sendInit(Output& output, int channel)
{
    const ShortMessage m = initMessage(channel);
    output.PutShort(m.status, m.data1, m.data2);
}

} // namespace nrpn
