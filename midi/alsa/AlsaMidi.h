// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "MidiService.h"

// The ALSA sequencer on libasound: one sequencer client named `clientName` with the ports
// "MIDI out" and "MIDI in" for the service's whole life. Throws MidiError when no sequencer
// can be opened.
std::unique_ptr<MidiService> openAlsaMidiService(const std::string& clientName);
