// SPDX-License-Identifier: GPL-3.0-or-later
// The program's JACK service on a server that goes and comes back, for a script that stops and
// starts the server: prints "open" once it sends, "gone: <error>" once a send fails, and "back"
// once the service lists ports again after telling its listener and a new output sends. Exits 0
// then, 1 when that has not happened within a minute.

#include "MidiService.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

struct PortChanges final : PortListener {
    std::atomic<int> heard{0};
    void portsChanged() override { ++heard; }
};

bool sends(MidiOutputLink& output, std::string& error)
{
    const std::uint8_t message[3] = {0xB0, 0x63, 0x7F};
    try {
        output.send(message, sizeof message);
        return true;
    } catch (const MidiError& e) {
        error = e.what();
        return false;
    }
}

bool lists(MidiService& service)
{
    try {
        service.outputPorts();
        return true;
    } catch (const MidiError&) {
        return false;
    }
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const auto service = openSystemMidiService("VantrelReturns", "jack");
    std::unique_ptr<MidiOutputLink> output;
    try {
        output = service->openDefaultOutput();
    } catch (const MidiError& e) {
        std::printf("no service: %s\n", e.what());
        return 1;
    }
    PortChanges changes;
    service->setPortListener(&changes);
    std::string error;
    const bool opened = sends(*output, error);
    std::printf("open\n");
    bool gone = false;
    int heardWhenGone = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (opened && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!gone && !sends(*output, error)) {
            gone = output->broken();
            heardWhenGone = changes.heard;
            std::printf("gone: %s\n", error.c_str());
        } else if (gone && changes.heard > heardWhenGone + 1 && lists(*service)) {
            output = service->openDefaultOutput();
            if (sends(*output, error) && !output->broken()) {
                std::printf("back\n");
                service->setPortListener(nullptr);
                return 0;
            }
        }
    }
    service->setPortListener(nullptr);
    return 1;
}
