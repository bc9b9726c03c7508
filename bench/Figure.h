#pragma once
// What every benchmark prints: one line per figure with its target and whether it was met,
// and the order statistics the figures are made of.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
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

// A line of /proc/self/status in KiB: "VmRSS", "VmHWM".
inline long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}
