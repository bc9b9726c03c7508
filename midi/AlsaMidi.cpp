#include "AlsaMidi.h"

std::unique_ptr<MidiService> openAlsaMidiService(const std::string&)
{
    throw MidiError("ALSA sequencer: not available in this build");
}
