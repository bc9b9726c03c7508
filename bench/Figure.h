// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every benchmark prints: one line per figure with its target and whether it was met,
// and the order statistics the figures are made of.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

inline void figure(const std::string& name, double value, const char* unit, const std::string& target, bool met)
{
    std::printf("%-60s %12.3f %-8s target %-24s %s\n", name.c_str(), value, unit, target.c_str(),
                met ? "MET" : "MISSED");
    std::fflush(stdout);
}

// A figure without a target of its own, printed for context.
inline void note(const std::string& name, double value, const char* unit)
{
    std::printf("%-60s %12.3f %-8s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

// The value below which `share` (0..1) of the samples lie; sorts the samples.
template <class T>
T quantile(std::vector<T>& samples, double share)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t at = std::min(samples.size() - 1, static_cast<std::size_t>(share * samples.size()));
    return samples[at];
}

// A line of /proc/self/status in KiB: "VmRSS", "VmHWM". Read with the C library alone: the
// C++ streams would first set up their locales, adding to the very figure they read.
inline long statusKiB(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    const std::string key = std::string(field) + ":";
    long kib = -1;
    char line[256];
    while (kib < 0 && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key.c_str(), key.size()) == 0)
            kib = std::strtol(line + key.size(), nullptr, 10);
    std::fclose(status);
    return kib;
}
