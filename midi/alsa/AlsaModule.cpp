// SPDX-License-Identifier: GPL-3.0-or-later
// The module vantrel-alsa: the ALSA service for a program that loads libasound only when a
// sequencer is there. Its one export hands the service over without throwing across the
// module's edge.

#include "AlsaMidi.h"

extern "C" __attribute__((visibility("default"))) MidiService* vantrelOpenAlsaMidiService(const char* clientName,
                                                                                           std::string* why)
{
    try {
        return openAlsaMidiService(clientName).release();
    } catch (const std::exception& e) {
        *why = e.what();
    }
    return nullptr;
}
