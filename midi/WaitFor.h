// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting for what another thread or process brings about, when nothing signals it: a poll with
// a time limit.

#include <chrono>
#include <thread>

// Polls `done` every `interval` until it holds (true) or `timeout` has passed (false).
template <class Done>
bool waitFor(Done done, std::chrono::milliseconds timeout,
             std::chrono::microseconds interval = std::chrono::microseconds(200))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}
