// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortIdentity.h"

#include <algorithm>
#include <regex>

std::string portIdentity(const std::string& name)
{
    // A trailing ALSA address; then every process id, "(119)" or, after the port's name,
    // "(119:0)", and the ALSA client number that a2j puts in brackets, "[128]".
    static const std::regex address(R"( \d+:\d+$)");
    static const std::regex processId(R"( (\(\d+(:\d+)?\)|\[\d+\]))");
    return std::regex_replace(std::regex_replace(name, address, ""), processId, "");
}

std::vector<std::string> portIdentities(const std::vector<std::string>& names)
{
    std::vector<std::string> plain;
    std::vector<std::string> identities;
    for (const std::string& name : names) {
        plain.push_back(portIdentity(name));
        const auto equals = std::count(plain.begin(), plain.end(), plain.back());
        identities.push_back(equals == 1 ? plain.back() : plain.back() + " #" + std::to_string(equals));
    }
    return identities;
}
