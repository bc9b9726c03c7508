// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Re-initialising the synth when a sequencer starts playback.

#include "Nrpn.h"

namespace nrpn {

// Takes every waiting event from `input` (anything whose GetMidiEvent() returns an owning
// pointer or nothing) and runs `onStart` once per MIDI Start, in arrival order; everything else
// is discarded. Each taken event is released even when `onStart` raises, which ends the batch
// and leaves the events not yet taken in the queue.
template <class Input, class OnStart>
void drainStarts(Input& input, OnStart&& onStart)
{
    while (auto event = input.GetMidiEvent()) {
        if (event->MidiMessage == midi::Start)
            onStart();
    }
}

} // namespace nrpn
