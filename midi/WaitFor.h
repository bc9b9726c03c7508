// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting for what another thread or process brings about, when nothing signals it: a poll with
// a time limit, and a service's thread that tries again and again to open what is not there yet.

#include "MidiService.h" // MidiError

#include <chrono>
#include <condition_variable>
#include <mutex>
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

// For a thread that looks for something that is not there yet (a service, a server), holding
// `lock`: waits `interval`, then calls `attempt` without the lock (it may wait long) and again
// after each interval until it gives something, and gives that back with the lock held. A
// MidiError from `attempt` means not yet. Gives back nothing once `stopped` holds, which is set
// under the lock and told through `wake`; what an attempt gives after that is let go of.
template <class Attempt>
auto retryUntilGiven(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, const bool& stopped,
                     std::chrono::milliseconds interval, Attempt attempt) -> decltype(attempt())
{
    for (;;) {
        if (wake.wait_for(lock, interval, [&] { return stopped; }))
            return {};
        lock.unlock();
        decltype(attempt()) given{};
        try {
            given = attempt();
        } catch (const MidiError&) {
            // not yet
        }
        lock.lock();
        if (stopped) {
            // Let go of without the lock: closing what was opened may call back into its holder.
            lock.unlock();
            given = {};
            lock.lock();
            return {};
        }
        if (given)
            return given;
    }
}
