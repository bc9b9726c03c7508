// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The synthesis parameters of the AWE/SB-Live wavetable synth, in NRPN parameter-number order.

#include <array>

struct TControlerInfo {
    const char* Label; // the text of the parameter list (two of them end in a space)
    int Min;
    int Max;
};

constexpr int ControlerCount = 27;
extern const std::array<TControlerInfo, ControlerCount> ControlerInfo;

// The parameter selected when the window first appears: "21 Initial filter", range 0 to 127.
constexpr int InitialControler = 21;
