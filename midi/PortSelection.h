// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both MIDI components share: port names counted and counted again, the chosen port that
// waits while it is absent, and the rules for selecting one.

#include "MidiErrors.h"
#include "MidiService.h"

// The ports a component counted, in the service's order. A chosen port that has gone away stays
// counted at its place, marked absent, so that it stays chosen until chosenPortIn() finds it
// again.
struct CountedPorts {
    std::vector<std::string> names;
    int absent = -1;      // the number of the absent port, -1 when none is
    std::string awaited;  // the identity the absent port is waited for by
    // The ports that ran beside the absent one while it was there, or that were listed when the
    // wait for it began: they are never taken for it.
    std::vector<std::string> passedOver;

    int size() const { return static_cast<int>(names.size()); }
    bool isAbsent(int number) const { return number >= 0 && number == absent; }
    // Counts `name` as absent at `at` (clamped to the ports counted), waiting for `identity`;
    // returns its number. The ports counted now are passed over. Any other absent port is no
    // longer counted.
    int await(const std::string& name, const std::string& identity, int at);
    // No longer counts the absent port unless it is `chosen`; returns chosen's number after
    // that. `selected` moves with the port it selects, or to -1 when that was the absent one.
    int endWaitUnless(int chosen, int& selected);
};

// Raises "Invalid device ID" unless `id` names a counted port, absent or not: an absent one is
// chosen to wait for it.
inline void checkSelectable(const CountedPorts& counted, int id)
{
    if (id < 0 || id >= counted.size())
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

// Where the chosen port `name`, of `identity` (PortIdentity.h), is among the ports `now`: the
// port of that name, else the only port of that identity; never one of `passedOver`. -1 when
// there is none, or several of that identity and none of that name: the choice then waits.
int chosenPortIn(const std::string& name, const std::string& identity, const std::vector<std::string>& now,
                 const std::vector<std::string>& passedOver);

// Replaces the counted ports by the service's ports `now`. The port numbered `shown` (the port
// list's choice, -1 for none) is found again by its name and its place among equal names, else
// by chosenPortIn(), passing over the ports counted beside it (a twin that ran all along is
// never taken for it); when neither finds it, it stays counted at its place, absent.
// `selected` (the component's own selection) moves with the port it selects, or to -1 when that
// port has gone. Returns the new number of `shown`.
int recount(CountedPorts& counted, std::vector<std::string> now, int shown, int& selected);

// What a component that wants its chosen port open does at a recount: a link that can carry
// nothing more, or whose port is absent, is dropped; a port not open (absent, gone, or its last
// opening failed) is opened again, which for an absent port means waiting on. An open link to a
// port that did not change is left alone.
template <class Link, class Drop, class Reopen>
void followChosenPort(const std::unique_ptr<Link>& link, bool absent, Drop&& drop, Reopen&& reopen)
{
    if (link && !absent && !link->broken())
        return;
    if (link)
        drop();
    reopen();
}

// recount() with the ports that `list` gives now. When the service cannot list them, the count
// stays as it was, `listingError` keeps the service's account and `shown` is returned; once it
// lists them again, `listingError` is emptied.
template <class List>
int recountListed(CountedPorts& counted, List&& list, std::string& listingError, int shown, int& selected)
{
    try {
        const int shownNow = recount(counted, list(), shown, selected);
        listingError.clear();
        return shownNow;
    } catch (const MidiError& e) {
        listingError = e.what();
        return shown;
    }
}
