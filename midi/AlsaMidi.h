#pragma once
#include "MidiService.h"

// The ALSA sequencer through RtMidi. Throws MidiError when no sequencer can be opened.
std::unique_ptr<MidiService> openAlsaMidiService(const std::string& clientName);
