// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysexAssembly.h"

#include "MidiConstants.h"

SysexAssembly::SysexAssembly(std::size_t longest) : longest_(longest)
{
    message_.reserve(longest_);
}

SysexAssembly::Outcome SysexAssembly::take(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return {};
    const std::uint8_t first = bytes[0];
    if (midi::isRealTime(first))
        return {0, bytes, size};
    if (first == midi::SysexStart || first == midi::SysexEnd || !midi::isStatus(first))
        return piece(bytes, size, first == midi::SysexStart);
    // Any other status byte ends a system-exclusive message, which is then incomplete.
    return {cutShort(), bytes, size};
}

SysexAssembly::Outcome SysexAssembly::piece(const std::uint8_t* bytes, std::size_t size, bool start)
{
    Outcome outcome;
    if (start) {
        outcome.lost = state_ == State::Assembling ? 1 : 0;
        message_.clear();
        state_ = State::Assembling;
    } else if (state_ == State::Idle) {
        return outcome; // the rest of a message whose start was lost or never came
    }
    if (state_ == State::Assembling) {
        if (message_.size() + size > longest_) {
            ++outcome.lost;
            message_.clear();
            state_ = State::Skipping;
        } else {
            message_.insert(message_.end(), bytes, bytes + size);
        }
    }
    if (bytes[size - 1] == midi::SysexEnd) {
        if (state_ == State::Assembling) {
            outcome.message = message_.data();
            outcome.size = message_.size();
        }
        state_ = State::Idle;
    }
    return outcome;
}

void SysexAssembly::reset()
{
    message_.clear();
    state_ = State::Idle;
}

std::uint64_t SysexAssembly::cutShort()
{
    const std::uint64_t lost = state_ == State::Assembling ? 1 : 0;
    reset();
    return lost;
}
