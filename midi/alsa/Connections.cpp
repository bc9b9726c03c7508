// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connections.h"

#include <cerrno>

namespace alsa {

bool Connections::connectOutput(Address peer)
{
    const int err = snd_seq_connect_to(client_.seq(), client_.outPort(), peer.client, peer.port);
    if (err == -EBUSY && outputConnected(peer))
        return false;
    check(err);
    return true;
}

// A failure means that the subscription has gone already, with the port at its other end.
void Connections::disconnectOutput(Address peer)
{
    snd_seq_disconnect_to(client_.seq(), client_.outPort(), peer.client, peer.port);
}

bool Connections::outputConnected(Address peer) const
{
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca(&subscription);
    const snd_seq_addr_t sender{static_cast<unsigned char>(client_.id()), static_cast<unsigned char>(client_.outPort())};
    const snd_seq_addr_t dest{static_cast<unsigned char>(peer.client), static_cast<unsigned char>(peer.port)};
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    return snd_seq_get_port_subscription(client_.seq(), subscription) == 0;
}

void Connections::connectInput(Address source)
{
    check(snd_seq_connect_from(client_.seq(), client_.inPort(), source.client, source.port));
}

// As for the output: a failure means that the subscription has gone already.
void Connections::disconnectInput(Address source)
{
    snd_seq_disconnect_from(client_.seq(), client_.inPort(), source.client, source.port);
}

} // namespace alsa
