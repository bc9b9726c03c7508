// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputLosses.h"

#include <cstdlib>
#include <fstream>

namespace alsa {

int InputLosses::cellsInUse() const
{
    snd_seq_client_pool_t* pool = nullptr;
    snd_seq_client_pool_alloca(&pool);
    if (snd_seq_get_client_pool(client_.seq(), pool) < 0)
        return 0;
    return static_cast<int>(snd_seq_client_pool_get_input_pool(pool) - snd_seq_client_pool_get_input_free(pool));
}

std::uint64_t InputLosses::overflowed(int cellsWaiting)
{
    std::uint64_t refused = 1;
    if (const auto total = refusedByInputPool(); total && *total > refusalsCounted_) {
        refused = *total - refusalsCounted_;
        refusalsCounted_ = *total;
    }
    return static_cast<std::uint64_t>(cellsWaiting) + refused;
}

void InputLosses::settle()
{
    refusalsCounted_ = refusedByInputPool().value_or(refusalsCounted_);
}

std::optional<std::uint64_t> InputLosses::refusedByInputPool() const
{
    std::ifstream clients("/proc/asound/seq/clients");
    const std::string ours = "Client " + std::to_string(client_.id()) + " : "; // our number has 3 digits
    bool inOurs = false;
    bool inInputPool = false;
    for (std::string line; std::getline(clients, line);) {
        if (line.rfind("Client ", 0) == 0) {
            if (inOurs)
                break;
            inOurs = line.rfind(ours, 0) == 0;
        } else if (inOurs && line.rfind("  Input pool", 0) == 0) {
            inInputPool = true;
        } else if (inInputPool && line.find("Alloc failures") != std::string::npos) {
            return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
    }
    return std::nullopt;
}

} // namespace alsa
