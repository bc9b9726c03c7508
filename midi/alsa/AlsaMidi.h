// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "MidiService.h"

// The ALSA sequencer on libasound: one sequencer client named `clientName` with the ports
// "MIDI out" and "MIDI in" for the service's whole life. Throws MidiError when no sequencer
// can be opened.
//
// The program reaches this through the module vantrel-alsa (see ServiceChoice.cpp), which it
// loads only once the sequencer's device is there, so that a start without a sequencer carries
// no libasound; the ALSA tests link it directly.
std::unique_ptr<MidiService> openAlsaMidiService(const std::string& clientName);

// The module's entry point, looked up by this name: the service, or null with the reason in
// `why`. Nothing is thrown across it.
extern "C" MidiService* vantrelOpenAlsaMidiService(const char* clientName, std::string* why);
inline constexpr const char* AlsaModuleEntry = "vantrelOpenAlsaMidiService";
