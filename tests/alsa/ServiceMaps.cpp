// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the system MIDI service as the program does, then prints the service's name and the
// memory map of the process: which libraries that loaded.
#include "MidiService.h"

#include <fstream>
#include <iostream>

int main()
{
    const auto service = openSystemMidiService("Vantrel");
    std::cout << service->name() << '\n';
    std::ifstream maps("/proc/self/maps");
    std::cout << maps.rdbuf();
}
