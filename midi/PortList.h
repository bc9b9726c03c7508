#pragma once
// What both MIDI components share: port names counted once, and the rules for selecting one.

#include "MidiErrors.h"
#include "MidiService.h"

#include <algorithm>

// Whether the port that had `name` when the list was counted is still offered by the service.
inline bool portStillListed(const std::vector<std::string>& current, const std::string& name)
{
    return std::find(current.begin(), current.end(), name) != current.end();
}

// Raises "Invalid device ID" unless `id` names a counted port that the service still offers.
inline void checkSelectable(const std::vector<std::string>& counted, const std::vector<std::string>& current, int id)
{
    if (id < 0 || id >= static_cast<int>(counted.size()) || !portStillListed(current, counted[id]))
        throw MidiError(midi_errors::InvalidDeviceId);
}

inline void checkClosedForSelect(bool open)
{
    if (open)
        throw MidiError(midi_errors::SelectWhileOpen);
}
