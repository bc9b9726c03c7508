// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibjackMessages.h"

#include <jack/jack.h>

#include <thread>

namespace {

// Takes the buffer for a reader, which may wait: it never runs on the process thread.
class ReaderTurn {
public:
    explicit ReaderTurn(std::atomic_flag& busy) : busy_(busy)
    {
        while (busy_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~ReaderTurn() { busy_.clear(std::memory_order_release); }

private:
    std::atomic_flag& busy_;
};

} // namespace

void LibjackMessages::install()
{
    jack_set_error_function(&LibjackMessages::keep);
    jack_set_info_function(&LibjackMessages::keep);
}

void LibjackMessages::keep(const char* text)
{
    if (busy_.test_and_set(std::memory_order_acquire))
        return;
    std::size_t length = 0;
    for (; text && text[length] && length + 1 < sizeof last_; ++length)
        last_[length] = text[length];
    last_[length] = '\0';
    busy_.clear(std::memory_order_release);
}

std::string LibjackMessages::said()
{
    const ReaderTurn turn(busy_);
    return *last_ ? std::string(" (libjack: ") + last_ + ")" : std::string();
}

void LibjackMessages::forget()
{
    const ReaderTurn turn(busy_);
    *last_ = '\0';
}
