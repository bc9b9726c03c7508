// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound files and MIDI files by the names Qt gives them: each name reaches the file system in
// the locale's file name encoding, as every other Qt program opens it. Each raises
// std::runtime_error with one line naming the file and what is wrong.

#include "KeptSound.h"
#include "ReceiverUnits.h"

#include <QString>

#include <optional>

namespace sound {

// "-" reads standard input; values may be in the units of `receiver` (SoundFile.h).
KeptSound readSoundFile(const QString& path, std::optional<nrpn::Receiver> receiver = std::nullopt);
// Raw values, with the readings of `receiver` in the comments.
void writeSoundFile(const QString& path, const KeptSound& sound, std::optional<nrpn::Receiver> receiver = std::nullopt);
void writeMidiFile(const QString& path, const KeptSound& sound);

} // namespace sound
