// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSelection.h"

#include <algorithm>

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

int recount(std::vector<std::string>& names, std::vector<std::string> now, int shown, int& selected)
{
    int shownNow = findAgain(names, shown, now);
    if (shownNow < 0 && shown >= 0 && shown < static_cast<int>(names.size())) {
        shownNow = std::min(shown, static_cast<int>(now.size()));
        now.insert(now.begin() + shownNow, names[shown]);
    }
    if (selected == shown)
        selected = shownNow;
    else if (selected >= 0)
        selected = findAgain(names, selected, now);
    names = std::move(now);
    return shownNow;
}
