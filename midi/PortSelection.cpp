// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSelection.h"

#include "PortIdentity.h"

#include <algorithm>

int CountedPorts::await(const std::string& name, const std::string& identity, int at)
{
    int none = -1;
    endWaitUnless(-1, none);
    at = std::clamp(at, 0, size());
    passedOver = names;
    names.insert(names.begin() + at, name);
    absent = at;
    awaited = identity;
    return at;
}

int CountedPorts::endWaitUnless(int chosen, int& selected)
{
    if (absent < 0 || absent == chosen)
        return chosen;
    names.erase(names.begin() + absent);
    const auto after = [this](int number) { return number > absent ? number - 1 : number == absent ? -1 : number; };
    selected = after(selected);
    const int chosenNow = after(chosen);
    absent = -1;
    awaited.clear();
    passedOver.clear();
    return chosenNow;
}

int findAgain(const std::vector<std::string>& before, int number, const std::vector<std::string>& now)
{
    if (number < 0 || number >= static_cast<int>(before.size()))
        return -1;
    const std::string& name = before[number];
    auto equalsBefore = std::count(before.begin(), before.begin() + number, name);
    for (std::size_t at = 0; at < now.size(); ++at)
        if (now[at] == name && equalsBefore-- == 0)
            return static_cast<int>(at);
    return -1;
}

// The one rule for finding the chosen port again, at each recount and at the start:
// 1. the port of its own name: the ALSA client's name with its process id of the time it was
//    chosen, or the JACK client's name, tells twins apart while they run;
// 2. else the port of its identity, only when it is the only one: twins, whose names differ only
//    by numbers in parentheses, are told apart by nothing more, so a choice between them is left
//    to the user, and the chosen port waits, absent;
// 3. never a port of `passedOver`. At a recount these are the ports that ran beside the chosen
//    one while it was there: a twin that ran all along is never taken for the one that left,
//    and of twins that come back one after the other, the first to appear takes its place. At
//    the start nothing is known of what ran before, and nothing is passed over.
int chosenPortIn(const std::string& name, const std::string& identity, const std::vector<std::string>& now,
                 const std::vector<std::string>& passedOver)
{
    int alike = -1;
    int alikeCount = 0;
    for (int at = 0; at < static_cast<int>(now.size()); ++at) {
        if (std::find(passedOver.begin(), passedOver.end(), now[at]) != passedOver.end())
            continue;
        if (now[at] == name)
            return at;
        // Identities only for ports not passed over: they cost a pattern match per port.
        if (portIdentity(now[at]) == identity && alikeCount++ == 0)
            alike = at;
    }
    return alikeCount == 1 ? alike : -1;
}

int recount(CountedPorts& counted, std::vector<std::string> now, int shown, int& selected)
{
    const bool shownCounted = shown >= 0 && shown < counted.size();
    int shownNow = -1;
    int absentNow = -1;
    std::string identity;
    std::vector<std::string> passedOver;
    if (shownCounted) {
        if (!counted.isAbsent(shown))
            shownNow = findAgain(counted.names, shown, now);
        if (shownNow < 0 && counted.isAbsent(shown)) {
            identity = counted.awaited;
            passedOver = counted.passedOver;
        } else if (shownNow < 0) {
            identity = portIdentity(counted.names[shown]);
            passedOver = counted.names;
            passedOver.erase(passedOver.begin() + shown);
        }
        if (shownNow < 0)
            shownNow = chosenPortIn(counted.names[shown], identity, now, passedOver);
        if (shownNow < 0) {
            absentNow = shownNow = std::min(shown, static_cast<int>(now.size()));
            now.insert(now.begin() + shownNow, counted.names[shown]);
        }
    }
    if (selected == shown)
        selected = shownNow;
    else if (selected >= 0)
        selected = counted.isAbsent(selected) ? -1 : findAgain(counted.names, selected, now);
    counted.names = std::move(now);
    counted.absent = absentNow;
    counted.awaited = absentNow >= 0 ? identity : std::string();
    counted.passedOver = absentNow >= 0 ? std::move(passedOver) : std::vector<std::string>();
    return shownNow;
}
