// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI bytes Vantrel speaks and the names of its two ports, each defined once. Plain C++:
// the NRPN messages use them as well as the MIDI services.

#include <cstdint>

namespace midi {

// Status bytes. A channel message's status is its kind + the channel nibble (0 to 15).
constexpr std::uint8_t NoteOff = 0x80;
constexpr std::uint8_t NoteOn = 0x90;
constexpr std::uint8_t ControlChange = 0xB0;
constexpr std::uint8_t ProgramChange = 0xC0;
constexpr std::uint8_t ChannelPressure = 0xD0;
constexpr std::uint8_t SysexStart = 0xF0;
constexpr std::uint8_t TimeCodeQuarterFrame = 0xF1;
constexpr std::uint8_t SongPosition = 0xF2;
constexpr std::uint8_t SongSelect = 0xF3;
constexpr std::uint8_t SysexEnd = 0xF7;
constexpr std::uint8_t TimingClock = 0xF8; // the first of the real-time messages
constexpr std::uint8_t Start = 0xFA;
constexpr std::uint8_t ActiveSensing = 0xFE;

constexpr bool isStatus(std::uint8_t byte) { return byte & 0x80; }
// Real-time messages are one byte and may come between the bytes of any other message.
constexpr bool isRealTime(std::uint8_t byte) { return byte >= TimingClock; }

// Controller numbers of the Control Change messages.
constexpr std::uint8_t DataEntryMsb = 6;
constexpr std::uint8_t DataEntryLsb = 38;
constexpr std::uint8_t NrpnLsb = 98;
constexpr std::uint8_t NrpnMsb = 99;
constexpr std::uint8_t AllSoundOff = 120;
constexpr std::uint8_t AllNotesOff = 123;

// The program's own ports, named the same on every service.
inline constexpr const char* OutPortName = "MIDI out";
inline constexpr const char* InPortName = "MIDI in";

} // namespace midi
