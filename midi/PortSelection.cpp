// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSelection.h"

#include "PortIdentity.h"

#include <algorithm>

namespace {

// The identity of the counted port `number`: an absent one's is what it waits for; the others'
// are told apart by their order among the ports present.
std::string identityOf(const CountedPorts& counted, int number)
{
    if (counted.isAbsent(number))
        return counted.awaited;
    std::vector<std::string> present = counted.names;
    if (counted.absent >= 0)
        present.erase(present.begin() + counted.absent);
    const int place = counted.absent >= 0 && number > counted.absent ? number - 1 : number;
    return portIdentities(present)[place];
}

int indexOf(const std::vector<std::string>& names, const std::string& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

} // namespace

int CountedPorts::await(const std::string& name, const std::string& identity, int at)
{
    int none = -1;
    endWaitUnless(-1, none);
    at = std::clamp(at, 0, size());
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

int recount(CountedPorts& counted, std::vector<std::string> now, int shown, int& selected)
{
    const bool shownCounted = shown >= 0 && shown < counted.size();
    int shownNow = -1;
    int absentNow = -1;
    std::string identity;
    if (shownCounted) {
        if (!counted.isAbsent(shown))
            shownNow = findAgain(counted.names, shown, now);
        // Identities only for a port not found by its name: they cost a pattern match per port.
        if (shownNow < 0) {
            identity = identityOf(counted, shown);
            shownNow = indexOf(portIdentities(now), identity);
        }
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
    return shownNow;
}
