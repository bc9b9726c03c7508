// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundPaths.h"

#include "MidiFile.h"
#include "SoundFile.h"

#include <QFile>

#include <stdexcept>

namespace sound {

namespace {

// Lets Qt callers use the plain file functions: each path is turned into bytes, and a false return
// becomes a std::runtime_error carrying the error text.
std::string fileName(const QString& path)
{
    // Qt's file name encoding, not plain UTF-8, so that non-ASCII names reach the file Qt means.
    return QFile::encodeName(path).toStdString();
}

} // namespace

KeptSound readSoundFile(const QString& path, std::optional<nrpn::Receiver> receiver)
{
    KeptSound sound;
    std::string error;
    // The throw leaves SoundModel::openSoundFile before it changes the recent files or the kept
    // sound.
    if (!loadSoundFile(fileName(path), sound, error, receiver))
        throw std::runtime_error(error);
    return sound;
}

void writeSoundFile(const QString& path, const KeptSound& sound, std::optional<nrpn::Receiver> receiver)
{
    std::string error;
    // A failed save throws before SoundModel moves its comparison reference.
    if (!saveSoundFile(fileName(path), sound, error, receiver))
        throw std::runtime_error(error);
}

void writeMidiFile(const QString& path, const KeptSound& sound)
{
    std::string error;
    if (!saveMidiFile(fileName(path), sound, error))
        throw std::runtime_error(error);
}

} // namespace sound
