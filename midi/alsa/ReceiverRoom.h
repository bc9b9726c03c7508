// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much a receiving sequencer client can still take. The sequencer delivers a direct event
// into each subscriber's input pool; when a subscriber's pool is full it drops the event there
// and tells the sender nothing. So a burst (a whole sound given back) asks first.

// The events the client numbered `client` can take into its input now: the free cells of its
// input pool, asked of the sequencer through `sequencerFd` (any client's handle). -1 when it
// keeps no such pool (a kernel client, such as a sound card's synth, takes each event as it
// comes) or cannot be asked.
int inputRoom(int sequencerFd, int client);
