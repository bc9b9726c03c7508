// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "MidiService.h"

// The JACK server named `server` (empty: the one libjack chooses, which JACK_DEFAULT_SERVER may
// name) through one JACK client named `clientName` (or the name the server makes unique from it)
// with the two ports "MIDI out" and "MIDI in"; never starts a server. Throws MidiError when no
// server answers, or none within 2 s (a stopped one). When the server shuts down, every
// link opened until then is broken(); the service then opens its client again, with the same
// names, once a server of that name answers, and tells its port listener.
//
// Sends never block: they go into a buffer that JACK's process cycle empties, and raise
// MidiError when that buffer is full, when the port they were connected to has gone away, once
// the server has shut down, or when the link's connection has not been made within 2 s. Opening
// a link waits 50 ms at most for its connection, closing one not at all: connections are made
// and removed in order on a thread of the service's, and what is sent meanwhile waits for its
// own. Closing an output first lets what was sent through it go out to its port. Received
// messages reach the receiver on a thread of the input's own.
//
// The program reaches this through the module vantrel-jack (see ServiceChoice.cpp), so that
// libjack is loaded only when JACK is tried; the JACK tests link it directly.
std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName, const std::string& server = {});

// The module's entry point, looked up by this name: the service, or null with the reason in
// `why`. Nothing is thrown across it.
extern "C" MidiService* vantrelOpenJackMidiService(const char* clientName, const char* server, std::string* why);
inline constexpr const char* JackModuleEntry = "vantrelOpenJackMidiService";
