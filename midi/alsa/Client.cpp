// SPDX-License-Identifier: GPL-3.0-or-later
#include "Client.h"

#include "ReceiverRoom.h"

#include "MidiConstants.h"

#include <cstdio>

namespace alsa {

namespace {

// The client's input pool, in cells. The kernel takes at most 2000 (SNDRV_SEQ_MAX_CLIENT_EVENTS)
// and gives 200. A cell holds one short event or 28 bytes of a system-exclusive message, so a
// 6,000-byte message takes 216 cells and needs more than the default alone; at the maximum, some
// 1,780 short messages still fit behind it before the reader has taken anything. The kernel
// allocates the pool at once: 2000 cells are some 100 KiB.
constexpr int InputPoolCells = 2000;

// libasound's input buffer must hold the largest event the pool can take (all its cells), or
// reading that event fails for good and blocks everything behind it.
constexpr std::size_t InputBufferBytes = InputPoolCells * sizeof(snd_seq_event_t);

// The name a port has in the lists, as aconnect -l shows it: unique through its address.
std::string portName(snd_seq_client_info_t* client, const snd_seq_port_info_t* port)
{
    return std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port) + " "
           + std::to_string(snd_seq_port_info_get_client(port)) + ":" + std::to_string(snd_seq_port_info_get_port(port));
}

// The address at the end of a listed name ("... client:port"); {-1, -1} when there is none.
Address addressOf(const std::string& name)
{
    const auto space = name.rfind(' ');
    Address address;
    if (space == std::string::npos || std::sscanf(name.c_str() + space, " %d:%d", &address.client, &address.port) != 2)
        return {};
    return address;
}

// Whether other programs may connect to the port in the direction `caps` names, and it speaks MIDI.
bool offers(const snd_seq_port_info_t* port, unsigned caps)
{
    const unsigned has = snd_seq_port_info_get_capability(port);
    const unsigned type = snd_seq_port_info_get_type(port);
    return (has & caps) == caps && (has & SND_SEQ_PORT_CAP_NO_EXPORT) == 0
           && (type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION)) != 0;
}

// The kernel's sequencer ("hw", the only kind libasound has), opened through a configuration of
// our own: "default" would first parse the whole ALSA configuration (alsa.conf and every card's
// files), which costs more start-up time and memory than everything else the service does, only
// to find that same "hw".
int openKernelSequencer(snd_seq_t** seq)
{
    snd_config_t* config = nullptr;
    int err = snd_config_top(&config);
    if (err < 0)
        return err;
    snd_input_t* text = nullptr;
    err = snd_input_buffer_open(&text, "seq.default { type hw }", -1);
    if (err >= 0) {
        err = snd_config_load(config, text);
        snd_input_close(text);
    }
    if (err >= 0)
        err = snd_seq_open_lconf(seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK, config);
    snd_config_delete(config);
    return err;
}

} // namespace

std::string errorText(int err)
{
    return std::string("ALSA sequencer: ") + snd_strerror(err);
}

void check(int err)
{
    if (err < 0)
        throw MidiError(errorText(err));
}

Client::Client(const std::string& clientName)
{
    snd_seq_t* seq = nullptr;
    check(openKernelSequencer(&seq));
    seq_.reset(seq);
    check(snd_seq_set_client_name(seq, clientName.c_str()));
    id_ = snd_seq_client_id(seq);
    check(out_ = snd_seq_create_simple_port(seq, midi::OutPortName, InputCaps,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION));
    ownOutputName_ = clientName + ":" + midi::OutPortName + " " + std::to_string(id_) + ":" + std::to_string(out_);
    check(in_ = snd_seq_create_simple_port(seq, midi::InPortName, OutputCaps,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION));
    check(snd_seq_set_client_pool_input(seq, InputPoolCells));
    check(snd_seq_set_input_buffer_size(seq, InputBufferBytes));
    // Programs coming and going, and subscriptions made and removed, are announced here.
    check(snd_seq_connect_from(seq, in_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE));
    snd_midi_event_t* encoder = nullptr;
    check(snd_midi_event_new(16, &encoder));
    encoder_.reset(encoder);
}

std::vector<std::string> Client::ports(unsigned caps) const
{
    std::vector<std::string> names;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq(), client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == id_ || id == SND_SEQ_CLIENT_SYSTEM) // ours, and the timer and announcements
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq(), port) >= 0)
            if (offers(port, caps))
                names.push_back(portName(client, port));
    }
    return names;
}

bool Client::isOffered(const std::string& name, unsigned caps) const
{
    const Address address = addressOf(name);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    return address.client != id_ && address.client != SND_SEQ_CLIENT_SYSTEM
           && snd_seq_get_any_client_info(seq(), address.client, client) >= 0
           && snd_seq_get_any_port_info(seq(), address.client, address.port, port) >= 0 && offers(port, caps)
           && portName(client, port) == name;
}

Address Client::find(const std::string& name, unsigned caps) const
{
    if (!isOffered(name, caps))
        throw MidiError("ALSA sequencer: no port named \"" + name + "\"");
    return addressOf(name);
}

int Client::send(const std::uint8_t* message, std::size_t size)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    std::lock_guard lock(sendMutex_);
    if (size >= 2 && message[0] == midi::SysexStart && message[size - 1] == midi::SysexEnd) {
        snd_seq_ev_set_sysex(&event, size, const_cast<std::uint8_t*>(message));
    } else {
        snd_midi_event_reset_encode(encoder_.get());
        const long used = snd_midi_event_encode(encoder_.get(), message, static_cast<long>(size), &event);
        if (used != static_cast<long>(size) || event.type == SND_SEQ_EVENT_NONE)
            throw MidiError("ALSA sequencer: the bytes given are not one complete MIDI message");
    }
    snd_seq_ev_set_source(&event, out_);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    const int err = snd_seq_event_output_direct(seq(), &event);
    return err < 0 ? err : 0;
}

std::optional<GonePorts> Client::goneIn(const snd_seq_event_t& announcement) const
{
    switch (announcement.type) {
    case SND_SEQ_EVENT_PORT_EXIT:
        return GonePorts{{announcement.data.addr.client, announcement.data.addr.port}};
    case SND_SEQ_EVENT_CLIENT_EXIT:
        return GonePorts{{announcement.data.addr.client, -1}};
    default:
        return std::nullopt;
    }
}

std::optional<Address> Client::disconnectedFromIn(const snd_seq_event_t& announcement) const
{
    const snd_seq_connect_t& connection = announcement.data.connect;
    if (announcement.type != SND_SEQ_EVENT_PORT_UNSUBSCRIBED || connection.dest.client != id_ || connection.dest.port != in_)
        return std::nullopt;
    return Address{connection.sender.client, connection.sender.port};
}

bool Client::disconnectedFromOut(const snd_seq_event_t& announcement) const
{
    const snd_seq_connect_t& connection = announcement.data.connect;
    return announcement.type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED && connection.sender.client == id_
           && connection.sender.port == out_;
}

bool Client::changesPortList(const snd_seq_event_t& announcement) const
{
    switch (announcement.type) {
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_CLIENT_CHANGE:
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_EXIT:
    case SND_SEQ_EVENT_PORT_CHANGE:
        return announcement.data.addr.client != id_;
    default:
        return false;
    }
}

int Client::inputRoom(int client) const
{
    pollfd descriptor{};
    if (snd_seq_poll_descriptors(seq(), &descriptor, 1, POLLOUT) != 1)
        return -1;
    return ::inputRoom(descriptor.fd, client);
}

} // namespace alsa
