// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connections.h"

#include <cerrno>

namespace alsa {

namespace {

bool subscribed(snd_seq_t* seq, Address sender, Address dest)
{
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca(&subscription);
    const snd_seq_addr_t from{static_cast<unsigned char>(sender.client), static_cast<unsigned char>(sender.port)};
    const snd_seq_addr_t to{static_cast<unsigned char>(dest.client), static_cast<unsigned char>(dest.port)};
    snd_seq_port_subscribe_set_sender(subscription, &from);
    snd_seq_port_subscribe_set_dest(subscription, &to);
    return snd_seq_get_port_subscription(seq, subscription) == 0;
}

// Whether the connection just asked for is ours: the sequencer answers EBUSY when it stands
// already, made by another program (`stands` tells). Throws for any other refusal.
template <class Stands>
bool madeByUs(int err, Stands&& stands)
{
    if (err == -EBUSY && stands())
        return false;
    check(err);
    return true;
}

} // namespace

bool Connections::connectOutput(Address peer)
{
    return madeByUs(snd_seq_connect_to(client_.seq(), client_.outPort(), peer.client, peer.port),
                    [&] { return outputConnected(peer); });
}

// A failure means that the subscription has gone already, with the port at its other end.
void Connections::disconnectOutput(Address peer)
{
    snd_seq_disconnect_to(client_.seq(), client_.outPort(), peer.client, peer.port);
}

bool Connections::outputConnected(Address peer) const
{
    return subscribed(client_.seq(), {client_.id(), client_.outPort()}, peer);
}

bool Connections::connectInput(Address source)
{
    return madeByUs(snd_seq_connect_from(client_.seq(), client_.inPort(), source.client, source.port),
                    [&] { return inputConnected(source); });
}

// As for the output: a failure means that the subscription has gone already.
void Connections::disconnectInput(Address source)
{
    snd_seq_disconnect_from(client_.seq(), client_.inPort(), source.client, source.port);
}

bool Connections::inputConnected(Address source) const
{
    return subscribed(client_.seq(), source, {client_.id(), client_.inPort()});
}

} // namespace alsa
