// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A kept sound as a Standard MIDI File, for a sequencer to play into a synth before a song: format
// 0, one track, and at time 0 the messages that give the sound back on every channel (the NRPN
// init, then each value's group), then the end of the track.

#include "KeptSound.h"

#include <string>

namespace sound {

// Ticks per quarter note; the events are all at time 0, so it only has to be a usual one.
constexpr int MidiFileDivision = 480;

// The file's bytes.
std::string midiFileBytes(const KeptSound& sound);

// Writes them to `path` as saveSoundFile writes (SoundFile.h): never half a file. False with one
// line in `error` naming the file and what went wrong.
bool saveMidiFile(const std::string& path, const KeptSound& sound, std::string& error);

} // namespace sound
