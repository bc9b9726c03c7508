#pragma once
// What `vantrel --list-ports` prints: the MIDI service the window would use, then its Out and
// In lists as the window fills them, each item with the number the settings store keeps for it
// ("Output-Device", "Input-Device").

#include <QString>

class MidiService;

// Raises MidiError when a port goes away while it is being listed.
QString portListing(MidiService& service);
