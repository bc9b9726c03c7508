// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text through the sound file's parser: nothing crashes or leaks; a refused text leaves
// the sound as it was and names a line the text has; an accepted one, written back out, reads
// as the same sound.

#include "SoundFile.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sound::KeptSound sound;
    sound.keep(16, 26, 255);
    const sound::KeptSound before = sound;
    sound::SoundFileFault fault;
    if (!sound::parseSoundFile(text, sound, fault)) {
        const long lines = std::count(text.begin(), text.end(), '\n') + 1;
        if (sound != before || fault.what.empty() || fault.line < 0 || fault.line > lines)
            std::abort();
        return 0;
    }
    sound::KeptSound again;
    if (!sound::parseSoundFile(sound::soundFileText(sound), again, fault) || again != sound)
        std::abort();
    return 0;
}
