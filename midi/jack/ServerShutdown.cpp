// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerShutdown.h"

#include "LibjackMessages.h"
#include "MidiErrors.h"
#include "MidiService.h"

#include <cstdio>

namespace jack {

ServerShutdown::ServerShutdown(std::string server, std::function<void()> then)
    : server_(std::move(server)), then_(std::move(then))
{
}

void ServerShutdown::record(const char* reason)
{
    if (seen_.exchange(true))
        return;
    const std::string said = LibjackMessages::said();
    std::snprintf(reason_, sizeof reason_, "%s%s", reason && *reason ? reason : "no reason given", said.c_str());
    happened_ = true;
    if (then_)
        then_();
}

void ServerShutdown::check() const
{
    if (happened_.load())
        throw MidiError(midi_errors::jackServerShutDown(server_, reason_), true);
}

} // namespace jack
