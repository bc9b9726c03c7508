// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the watched input says to the panel: a sequencer started playback (MIDI Start), or a
// receiver on the same cable may have reset its sound (the resets that synths clear their NRPN
// values on).

#include "Nrpn.h"

#include <cstdint>
#include <vector>

namespace nrpn {

struct Heard {
    enum Kind { Nothing, Start, Reset };
    Kind kind = Nothing;
    Channels channels = 0; // whose sound to give back: a reset's, or every channel at a Start
};

// What one received message means: MIDI Start; a reset of every channel (GM and GM2 System On,
// GS Reset, XG System On, MIDI System Reset); Reset All Controllers (controller 121), a reset of
// its channel. `sysex` holds a system-exclusive message whole, F0 to F7.
Heard hear(std::uint8_t status, std::uint8_t data1, const std::vector<std::uint8_t>& sysex);

// Takes every waiting event from `input` (anything whose GetMidiEvent() returns an owning
// pointer or nothing) and runs `onHeard` for each that means something, in arrival order;
// everything else is discarded. Each taken event is released even when `onHeard` raises, which
// ends the batch and leaves the events not yet taken in the queue.
template <class Input, class OnHeard>
void drainHeard(Input& input, OnHeard&& onHeard)
{
    while (auto event = input.GetMidiEvent()) {
        const Heard heard = hear(event->MidiMessage, event->Data1, event->Sysex);
        if (heard.kind != Heard::Nothing)
            onHeard(heard);
    }
}

} // namespace nrpn
