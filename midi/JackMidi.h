#pragma once
#include "MidiService.h"

// A JACK server (the one JACK_DEFAULT_SERVER names, else the default one); never starts one.
// Throws MidiError when no server answers.
std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName);
