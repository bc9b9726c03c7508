// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The subscriptions the program makes: "MIDI out" to the port chosen in Out, the port chosen in
// In to "MIDI in". Subscriptions that others made are never removed.

#include "Client.h"

namespace alsa {

class Connections {
public:
    explicit Connections(Client& client) : client_(client) {}

    // Connects "MIDI out" to `peer`. Returns false when the connection existed already (a
    // patchbay made it): it is then not ours to remove.
    bool connectOutput(Address peer);
    void disconnectOutput(Address peer);
    // The sequencer removes a subscription with either of its ports, and a port that comes back
    // at the same address (a program restarted and given the same client number) has none.
    bool outputConnected(Address peer) const;

    // Connects `source` to "MIDI in", as connectOutput() does; throws MidiError when the
    // sequencer refuses.
    bool connectInput(Address source);
    void disconnectInput(Address source);
    bool inputConnected(Address source) const;

private:
    Client& client_;
};

} // namespace alsa
