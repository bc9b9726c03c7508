// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The server's shutdown as the client learns of it, kept for every later call to report: once
// the server has gone, every send, listing and opening raises the same error.

#include <atomic>

namespace jack {

class ServerShutdown {
public:
    // The notification thread (or whichever thread libjack finds the server gone on).
    void record(const char* reason);
    bool happened() const { return happened_.load(); }
    // Throws MidiError "The JACK server has shut down (<reason>)" once it has.
    void check() const;

private:
    std::atomic<bool> seen_{false};
    std::atomic<bool> happened_{false};
    char reason_[256] = {};
};

} // namespace jack
