// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both MIDI components share: port names counted and counted again, and the rules for
// selecting one.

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

// Where the port numbered `number` in `before` is in `now`: the same name and, among ports of
// that name, the same place in order; -1 when it is not there (or `number` names no port).
int findAgain(const std::vector<std::string>& before, int number, const std::vector<std::string>& now);

// Replaces the counted `names` by the service's ports `now`. The port numbered `shown` (the
// port list's choice, -1 for none) is found again and, when it has gone, stays listed at its
// place so that it stays chosen; `selected` (the component's own selection) moves with the port
// it selects, or to -1 when that port has gone. Returns the new number of `shown`.
int recount(std::vector<std::string>& names, std::vector<std::string> now, int shown, int& selected);

// recount() with the ports that `list` gives now. When the service cannot list them, the count
// stays as it was, `listingError` keeps the service's account and `shown` is returned; once it
// lists them again, `listingError` is emptied.
template <class List>
int recountListed(std::vector<std::string>& names, List&& list, std::string& listingError, int shown, int& selected)
{
    try {
        const int shownNow = recount(names, list(), shown, selected);
        listingError.clear();
        return shownNow;
    } catch (const MidiError& e) {
        listingError = e.what();
        return shown;
    }
}
