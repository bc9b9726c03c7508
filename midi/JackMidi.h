#pragma once
#include "MidiService.h"

// A JACK server (the one JACK_DEFAULT_SERVER names, else the default one) through one JACK
// client named `clientName` (or the name the server makes unique from it); never starts a server.
// Throws MidiError when no server answers.
//
// The default route is the client's port "MIDI out", which nothing is connected to at first; an
// opened port gets a port "MIDI out <n>" / "MIDI in <n>" of ours connected to it. Sends never
// block: they go into a buffer that JACK's process cycle empties, and raise MidiError when that
// buffer is full, when the port they were connected to has gone away, or once the server has
// shut down. Received messages reach the receiver on a thread of the link's own.
std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName);
