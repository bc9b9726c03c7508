// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The messages the sound tests expect, as byte lists: the inits, the sound most of them shape
// (channel 1's filter at 100, channel 3's reverb at 0), and any value's group.

#include "Nrpn.h"
#include "TestSupport.h"

#include <QMetaType>

using Messages = std::vector<Bytes>;
Q_DECLARE_METATYPE(Messages)

inline Messages operator+(Messages a, const Messages& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Messages group(int channel, int parameter, int value)
{
    Messages messages;
    for (const ShortMessage& m : nrpn::valueGroup(channel, parameter, value))
        messages.push_back({m.status, m.data1, m.data2});
    return messages;
}

inline const Bytes Init1{0xB0, 0x63, 0x7F};
inline const Bytes Init2{0xB1, 0x63, 0x7F};
inline const Bytes Init3{0xB2, 0x63, 0x7F};
inline const Messages Filter1 = group(1, 21, 100);
inline const Messages Reverb3 = group(3, 26, 0);
inline const Messages Channel1 = Messages{Init1} + Filter1;
inline const Messages Channel3 = Messages{Init3} + Reverb3;
