// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlerInfo.h"

// Row i is NRPN parameter number i.
const std::array<TControlerInfo, ControlerCount> ControlerInfo = {{
    // Label                              Min     Max
    {"00 LFO1 delay",                       0,   5900},
    {"01 LF1 frequency",                    0,    127},
    {"02 LFO2 delay",                       0,   5900},
    {"03 LFO2 frequency",                   0,    127},
    {"04 Envelope1 delay",                  0,   5900},
    {"05 Envelope1 attack",                 0,   5940},
    {"06 Envelope1 hold",                   0,   8191},
    {"07 Envelope1 decay ",                 0,   5940},
    {"08 Evelope1 sustain",                 0,    127},
    {"09 Envelope1 release",                0,   5940},
    {"10 Envelope2 delay",                  0,   5900},
    {"11 Envelope2 attack",                 0,   5940},
    {"12 Envelope2 hold",                   0,   8191},
    {"13 Envelope2 decay ",                 0,   5940},
    {"14 Evelope2 sustain",                 0,    127},
    {"15 Envelope2 release",                0,   5940},
    {"16 Initial pitch",                -8192,   8191},
    {"17 LFO1 to pitch",                 -127,    127},
    {"18 LFO2 to pitch",                 -127,    127},
    {"19 Envelope1 to pitch",            -127,    127},
    {"20 LFO1 to volume",                   0,    127},
    {"21 Initial filter",                   0,    127},
    {"22 Initial resonance (Filter-Q)",     0,    127},
    {"23 LFO1 to filter",                 -64,     63},
    {"24 Envelope1 to filter",           -127,    127},
    {"25 Chorus",                           0,    255},
    {"26 Reverb",                           0,    255},
}};
