// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What libjack last printed, kept instead of going to the terminal, for the error texts.
//
// libjack may print on any thread, the process thread included, so keeping a message never
// waits, locks or allocates: a writer that finds another one (or a reader) at work drops its
// message instead. Only the last message is kept anyway.

#include <atomic>
#include <string>

class LibjackMessages {
public:
    // libjack's error and info functions from now on, for the whole process.
    static void install();
    // Any thread.
    static void keep(const char* text);
    // " (libjack: <text>)", or nothing when it said nothing. It allocates: never inside the
    // process callback. The shutdown callback may ask, even where JACK2 calls it on the process
    // thread, since no cycle runs after a shutdown.
    static std::string said();
    static void forget();

private:
    static inline std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    static inline char last_[512] = {};
};
