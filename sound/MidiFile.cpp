// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiFile.h"

#include "SoundFile.h"

#include <cstdint>

namespace sound {

namespace {

void appendBigEndian(std::string& bytes, std::uint32_t value, int size)
{
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xFF);
}

} // namespace

std::string midiFileBytes(const KeptSound& sound)
{
    std::string track;
    // Each message with its status byte: no running status, for the simplest of readers.
    for (const ShortMessage& m : givingBack(sound, nrpn::AllChannels)) {
        track += '\0'; // delta time 0
        track += char(m.status);
        track += char(m.data1);
        track += char(m.data2);
    }
    track += std::string("\0\xFF\x2F\0", 4); // end of track

    std::string bytes = "MThd";
    appendBigEndian(bytes, 6, 4);
    appendBigEndian(bytes, 0, 2); // format 0
    appendBigEndian(bytes, 1, 2); // one track
    appendBigEndian(bytes, MidiFileDivision, 2);
    bytes += "MTrk";
    appendBigEndian(bytes, std::uint32_t(track.size()), 4);
    return bytes + track;
}

bool saveMidiFile(const std::string& path, const KeptSound& sound, std::string& error)
{
    return replaceFile(path, midiFileBytes(sound), error);
}

} // namespace sound
