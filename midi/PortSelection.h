// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both MIDI components share: port names counted once, and the rules for selecting one.

#include "MidiErrors.h"
#include "MidiService.h"

// Raises "Invalid device ID" unless `id` names a counted port that the service still offers
// (`offered` tells, given the port's name).
template <class Offered>
void checkSelectable(const std::vector<std::string>& counted, int id, Offered&& offered)
{
    if (id < 0 || id >= static_cast<int>(counted.size()) || !offered(counted[id]))
        throw MidiError(midi_errors::InvalidDeviceId);
}

inline void checkClosedForSelect(bool open)
{
    if (open)
        throw MidiError(midi_errors::SelectWhileOpen);
}
