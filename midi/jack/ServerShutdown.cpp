// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerShutdown.h"

#include "LibjackMessages.h"
#include "MidiService.h"

#include <cstdio>
#include <string>

namespace jack {

void ServerShutdown::record(const char* reason)
{
    if (seen_.exchange(true))
        return;
    const std::string said = LibjackMessages::said();
    std::snprintf(reason_, sizeof reason_, "%s%s", reason && *reason ? reason : "no reason given", said.c_str());
    happened_ = true;
}

void ServerShutdown::check() const
{
    if (happened_.load())
        throw MidiError(std::string("The JACK server has shut down (") + reason_ + ")");
}

} // namespace jack
