#include "JackMidi.h"

std::unique_ptr<MidiService> openJackMidiService(const std::string&)
{
    throw MidiError("JACK: not available in this build");
}
