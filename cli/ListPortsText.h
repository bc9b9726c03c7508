// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `vantrel --list-ports` prints: the MIDI service the window would use, then its Out and
// In lists as the window fills them, each item with the number the settings store keeps for it
// ("Output-Device", "Input-Device"). Names come from other programs: they are printed with
// their control characters in a visible form, one port per line whatever a name holds.

#include "PortListItems.h"

#include <QString>

class MidiService;

// Raises MidiError when the service cannot list the ports, or a port goes away while it is
// being listed.
QString portListing(MidiService& service);
