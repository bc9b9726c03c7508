// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "MidiService.h"

// The JACK server named `server` (empty: the one libjack chooses, which JACK_DEFAULT_SERVER may
// name) through one JACK client named `clientName` (or the name the server makes unique from it)
// with the two ports "MIDI out" and "MIDI in" for its whole life; never starts a server. Throws
// MidiError when no server answers.
//
// Sends never block: they go into a buffer that JACK's process cycle empties, and raise
// MidiError when that buffer is full, when the port they were connected to has gone away, or
// once the server has shut down. Closing an output first lets what was sent through it go out
// to its port. Received messages reach the receiver on a thread of the input's own.
//
// The program reaches this through the module vantrel-jack (see MidiService.cpp), so that
// libjack is loaded only when JACK is tried; the JACK tests link it directly.
std::unique_ptr<MidiService> openJackMidiService(const std::string& clientName, const std::string& server = {});

// The module's entry point, looked up by this name: the service, or null with the reason in
// `why`. Nothing is thrown across it.
extern "C" MidiService* vantrelOpenJackMidiService(const char* clientName, const char* server, std::string* why);
inline constexpr const char* JackModuleEntry = "vantrelOpenJackMidiService";
