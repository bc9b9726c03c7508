// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound file: a kept sound as UTF-8 text that a person can read and edit, one value a line,
//
//     # Vantrel sound
//     1:21 = 64     # Initial filter
//     10:16 = -200  # Initial pitch
//
// CHANNEL:PARAMETER = VALUE with channel 1 to 16, parameter 0 to 26 and the value within that
// parameter's range; spaces are optional, "#" starts a comment, empty lines are allowed. A value
// set twice keeps the later one.

#include "KeptSound.h"
#include "ReceiverUnits.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sound {

// A full sound with its labels is some 15 kB: anything far beyond that is not a sound file,
// and is refused before it is read whole.
constexpr std::size_t SoundFileMaxBytes = 1024 * 1024;
constexpr std::size_t SoundFileMaxLineBytes = 1024;

// The first fault of a sound text: its line (1 for the first; 0 for the text as a whole) and
// what is wrong, e.g. "value 300 is outside 0 to 127 for parameter 21".
struct SoundFileFault {
    int line = 0;
    std::string what;
};

// The sound file's text for `sound`, each value with its parameter's label as a comment and, for
// a receiver, the value as that receiver applies it ("1:21 = 85  # Initial filter: 1.99 kHz
// (FluidSynth (2.4.5 and later))"). The values themselves are raw, whoever reads the file.
std::string soundFileText(const KeptSound& sound, std::optional<nrpn::Receiver> receiver = std::nullopt);

// Reads a whole sound file's text into `sound`. On the first fault returns false with it in
// `fault`, and `sound` is left as it was: never half a sound.
// What a value in units is refused with when no receiver is named: the caller may know one.
inline constexpr std::string_view UnitNeedsReceiver = "a value in units needs its receiver";

// A value may be written in the units of `receiver` ("1:21 = 2 kHz"); a bare number is the raw
// value whatever the receiver.
bool parseSoundFile(std::string_view text, KeptSound& sound, SoundFileFault& fault,
                    std::optional<nrpn::Receiver> receiver = std::nullopt);

// One value as it stands on a line of the file, "1:21=64", without a comment. False with what
// is wrong in `fault` (which is then for no line).
bool parseSoundValue(std::string_view text, KeptValue& value, std::string& fault,
                     std::optional<nrpn::Receiver> receiver = std::nullopt);

// Reads the sound file at `path` into `sound`; "-" reads standard input (refused when it is a
// terminal, where it would wait for typing). Refuses at once, without blocking, what is not a
// regular file (a folder, a FIFO, a device) and a file over SoundFileMaxBytes. False with one
// line in `error` that names the file ("standard input" for "-"), the line when there is one,
// and what is wrong: "sound.txt:3: value 300 is outside 0 to 127 for parameter 21"; `sound` is
// then left as it was.
bool loadSoundFile(const std::string& path, KeptSound& sound, std::string& error,
                   std::optional<nrpn::Receiver> receiver = std::nullopt);

// Writes `sound` as a sound file at `path`, through a new file beside it renamed over it, so
// that a crash leaves the old file or the new one, never half of one. False with one line in
// `error` naming the file and what went wrong.
bool saveSoundFile(const std::string& path, const KeptSound& sound, std::string& error,
                   std::optional<nrpn::Receiver> receiver = std::nullopt);

// Writes `bytes` to `path` as saveSoundFile writes: a new file beside it, synced and renamed
// over it; the new file is removed again when that fails.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

} // namespace sound
