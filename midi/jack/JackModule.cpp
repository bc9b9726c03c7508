// SPDX-License-Identifier: GPL-3.0-or-later
// The module vantrel-jack: the JACK service for a program that loads libjack only when JACK is
// tried. Its one export hands the service over without throwing across the module's edge.

#include "JackMidi.h"

extern "C" __attribute__((visibility("default"))) MidiService* vantrelOpenJackMidiService(const char* clientName,
                                                                                           const char* server,
                                                                                           std::string* why)
{
    try {
        return openJackMidiService(clientName, server).release();
    } catch (const std::exception& e) {
        *why = e.what();
    }
    return nullptr;
}
