// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole messages out of what a MIDI service receives. Services hand a long system-exclusive
// message over in pieces (ALSA's raw MIDI ports in chunks, a JACK peer possibly in several
// events): the first starts with F0, the others with data bytes, the last ends with F7. Other
// messages come whole, and real-time ones may come between the pieces.
//
// The assembly is bounded: a message longer than `longest` bytes is dropped and counted as lost,
// and so is one that another status byte breaks off. Its memory is taken once, so that an
// endless message costs nothing more than a long one.

#include <cstddef>
#include <cstdint>
#include <vector>

class SysexAssembly {
public:
    // The longest system-exclusive message kept whole: more than either service hands over as
    // one event (ALSA's input pool of 2000 cells holds some 56,000 bytes, JACK's port buffer
    // 32 KiB by default) and than the dumps of the synths of this field, and 16 times the input
    // component's 4096-byte sysex buffer.
    static constexpr std::size_t DefaultLongest = 64 * 1024;

    explicit SysexAssembly(std::size_t longest = DefaultLongest);

    // What one piece or message brings: the messages it made lost (the one under assembly that
    // it broke off, itself when it makes a message too long), then a whole message to deliver
    // (`size` 0: none). `message` stays valid until the next call.
    struct Outcome {
        std::uint64_t lost = 0;
        const std::uint8_t* message = nullptr;
        std::size_t size = 0;
    };
    Outcome take(const std::uint8_t* bytes, std::size_t size);

    // Forgets the message under assembly without counting it: the service has counted it lost.
    void reset();
    // A later piece of the message under assembly was lost: the message is too. Returns 1 when
    // it is to be counted now, 0 when there was none or it was counted already (too long).
    std::uint64_t cutShort();

private:
    enum class State { Idle, Assembling, Skipping };
    Outcome piece(const std::uint8_t* bytes, std::size_t size, bool start);

    std::size_t longest_;
    std::vector<std::uint8_t> message_;
    State state_ = State::Idle;
};
