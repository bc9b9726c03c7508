// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every test program shares: MIDI bytes, finding a port in a list as a user would, and
// the process's resident memory.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Under a sanitizer resident size tells nothing: ASan keeps freed memory in quarantine, TSan
// grows its shadow memory with every address touched.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANTREL_SANITIZED 1
#endif
#endif

using Bytes = std::vector<std::uint8_t>;

// The position of `name` in `names`, or -1.
inline int indexOf(const std::vector<std::string>& names, const std::string& name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// The process's resident memory in KiB, -1 when it cannot be read.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
