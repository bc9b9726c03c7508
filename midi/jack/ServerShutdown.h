// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The server's shutdown as the client learns of it, kept for every later call to report: once
// the server has gone, every send, listing and opening through that client raises the same
// error, which names the server.

#include <atomic>
#include <functional>
#include <string>

namespace jack {

class ServerShutdown {
public:
    // `server` names the server in the error: the name asked for, or "default". `then` runs
    // once the shutdown is recorded, on the same thread.
    ServerShutdown(std::string server, std::function<void()> then);

    // The thread libjack finds the server gone on: the notification thread, or in JACK2 the
    // process thread, at the end of its last cycle; only the first call counts. libjack calls
    // one of the two shutdown callbacks or, PipeWire's, the plain one without a reason.
    void record(const char* reason);
    bool happened() const { return happened_.load(); }
    const std::string& server() const { return server_; }
    // Throws MidiError once the server has shut down.
    void check() const;

private:
    const std::string server_;
    const std::function<void()> then_;
    std::atomic<bool> seen_{false};
    std::atomic<bool> happened_{false};
    char reason_[256] = {};
};

} // namespace jack
