// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the ALSA tests share: the test machine's sequencer has "Midi Through" (client 14) and
// four VirMIDI ports (clients 16-19), each looped back to the raw device /dev/snd/midiC0D<n>.

#include "../TestSupport.h"

#include "MidiService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>

inline const std::string MidiThrough = "Midi Through:Midi Through Port-0 14:0";

inline std::string virMidi(int n)
{
    const std::string device = "VirMIDI 0-" + std::to_string(n);
    return "Virtual Raw MIDI 0-" + std::to_string(n) + ":" + device + " " + std::to_string(16 + n) + ":0";
}

// The listed name of the program's port `port` ("MIDI in" is port 1), taken from the default
// route's name.
inline std::string ownPort(const MidiService& service, const std::string& port, int number)
{
    const std::string out = service.defaultOutputName(); // "Vantrel:MIDI out <client>:0"
    const std::string client = out.substr(out.rfind(' ') + 1, out.rfind(':') - out.rfind(' ') - 1);
    return "Vantrel:" + port + " " + client + ":" + std::to_string(number);
}

// The address at the end of a listed name ("... client:port").
inline bool parseListed(snd_seq_t* seq, const std::string& listed, snd_seq_addr_t& address)
{
    return snd_seq_parse_address(seq, &address, listed.substr(listed.rfind(' ') + 1).c_str()) == 0;
}

// A system-exclusive message of `size` bytes, F0 to F7.
inline Bytes longSysex(std::size_t size)
{
    Bytes sysex(size);
    for (std::size_t i = 0; i < size; ++i)
        sysex[i] = static_cast<std::uint8_t>(i % 0x80);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    return sysex;
}

// The raw side of a VirMIDI port, opened O_RDONLY or O_WRONLY.
class RawDevice {
public:
    RawDevice(int n, int mode)
    {
        const std::string device = "hw:0," + std::to_string(n);
        if (mode == O_RDONLY) {
            snd_rawmidi_open(&midi_, nullptr, device.c_str(), SND_RAWMIDI_NONBLOCK);
            // The device drops what its port receives until it is first polled or read.
            if (midi_) {
                pollfd start{};
                snd_rawmidi_poll_descriptors(midi_, &start, 1);
                ::poll(&start, 1, 0);
            }
        } else {
            snd_rawmidi_open(nullptr, &midi_, device.c_str(), SND_RAWMIDI_NONBLOCK);
        }
    }
    ~RawDevice()
    {
        if (midi_)
            snd_rawmidi_close(midi_);
    }
    RawDevice(const RawDevice&) = delete;
    RawDevice& operator=(const RawDevice&) = delete;
    bool isOpen() const { return midi_ != nullptr; }

    bool write(const Bytes& bytes)
    {
        return snd_rawmidi_write(midi_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Waits until the sequencer has taken every byte written: bytes still in the device would
    // reach whoever is subscribed when they leave it.
    bool drain() { return snd_rawmidi_drain(midi_) == 0; }

    // Writes more than the device's buffer takes at once, piece by piece.
    bool writeInPieces(const Bytes& bytes)
    {
        constexpr std::size_t Piece = 1000;
        for (std::size_t at = 0; at < bytes.size(); at += Piece)
            if (!write(Bytes(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + Piece))) || !drain())
                return false;
        return true;
    }

    // Reads three-byte channel messages until `count` arrived or half a minute passed. The
    // device leaves out a status byte equal to the previous one (running status).
    std::vector<Bytes> readChannelMessages(std::size_t count)
    {
        std::vector<Bytes> messages;
        Bytes current;
        std::uint8_t status = 0;
        pollfd ready{};
        snd_rawmidi_poll_descriptors(midi_, &ready, 1);
        QDeadlineTimer deadline(30000);
        while (messages.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(); // the program keeps running while the test waits
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            std::uint8_t byte = 0;
            while (snd_rawmidi_read(midi_, &byte, 1) == 1) {
                if (byte & 0x80) {
                    status = byte;
                    current = {byte};
                    continue;
                }
                if (current.empty())
                    current = {status};
                current.push_back(byte);
                if (current.size() == 3) {
                    messages.push_back(current);
                    current.clear();
                }
            }
        }
        return messages;
    }

private:
    snd_rawmidi_t* midi_ = nullptr;
};

// Another program on the sequencer: a client with one port named after it, which others can
// write to (`Writable`, a synth), read from (`Readable`, a keyboard) or both. It sends direct to
// its port's subscribers and collects what reaches its port; closing it is the program quitting.
class SequencerClient {
public:
    static constexpr unsigned Writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    static constexpr unsigned Readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

    // `inputPoolCells` > 0 sets the client's input pool (the kernel's default is 200).
    explicit SequencerClient(const std::string& name, unsigned caps = Writable | Readable, int inputPoolCells = 0)
        : name_(name)
    {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            return;
        snd_seq_set_client_name(seq_, name.c_str());
        port_ = snd_seq_create_simple_port(seq_, name.c_str(), caps,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (inputPoolCells > 0)
            snd_seq_set_client_pool_input(seq_, inputPoolCells);
        snd_midi_event_new(16, &encoder_);
        snd_midi_event_new(16, &decoder_);
        snd_midi_event_no_status(decoder_, 1);
    }
    ~SequencerClient()
    {
        if (encoder_)
            snd_midi_event_free(encoder_);
        if (decoder_)
            snd_midi_event_free(decoder_);
        if (seq_)
            snd_seq_close(seq_);
    }
    SequencerClient(const SequencerClient&) = delete;
    SequencerClient& operator=(const SequencerClient&) = delete;

    bool isOpen() const { return seq_ && port_ >= 0; }
    int client() const { return snd_seq_client_id(seq_); }
    // Its port as the lists name it.
    std::string portName() const
    {
        return name_ + ":" + name_ + " " + std::to_string(client()) + ":" + std::to_string(port_);
    }

    // Connects the port named `listed` ("... client:port") to this client's port, as a patchbay does.
    bool connectFrom(const std::string& listed)
    {
        snd_seq_addr_t from{};
        return parseListed(seq_, listed, from) && snd_seq_connect_from(seq_, port_, from.client, from.port) == 0;
    }

    // Connects this client's port to the port named `listed`, as a patchbay does.
    bool connectTo(const std::string& listed)
    {
        snd_seq_addr_t to{};
        return parseListed(seq_, listed, to) && snd_seq_connect_to(seq_, port_, to.client, to.port) == 0;
    }

    // Sends one message as one event; returns the sequencer's answer (negative: refused). Bytes
    // that start with F0 or with a data byte go as a system-exclusive event: a message, or a
    // piece of one as raw MIDI ports hand them over.
    int send(const Bytes& message)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        if (message.front() == 0xF0 || message.front() < 0x80) {
            snd_seq_ev_set_sysex(&event, message.size(), const_cast<std::uint8_t*>(message.data()));
        } else {
            snd_midi_event_reset_encode(encoder_);
            snd_midi_event_encode(encoder_, message.data(), static_cast<long>(message.size()), &event);
        }
        snd_seq_ev_set_source(&event, port_);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        return snd_seq_event_output_direct(seq_, &event);
    }

    // Every message that has reached the port so far.
    std::vector<Bytes> messages()
    {
        snd_seq_event_t* event = nullptr;
        while (snd_seq_event_input(seq_, &event) >= 0) {
            if (event->type == SND_SEQ_EVENT_SYSEX) {
                const auto* bytes = static_cast<const std::uint8_t*>(event->data.ext.ptr);
                received_.emplace_back(bytes, bytes + event->data.ext.len);
                continue;
            }
            std::uint8_t bytes[16];
            const long size = snd_midi_event_decode(decoder_, bytes, sizeof bytes, event);
            if (size > 0)
                received_.emplace_back(bytes, bytes + size);
        }
        return received_;
    }

private:
    std::string name_;
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
    snd_midi_event_t* encoder_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;
    std::vector<Bytes> received_;
};

// A patchbay (aconnect): a client without ports of its own that connects other programs' ports,
// named as the lists name them, and removes those connections.
class Patchbay {
public:
    Patchbay()
    {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) == 0)
            snd_seq_set_client_name(seq_, "Patchbay");
    }
    ~Patchbay()
    {
        if (seq_)
            snd_seq_close(seq_);
    }
    Patchbay(const Patchbay&) = delete;
    Patchbay& operator=(const Patchbay&) = delete;

    // 0, or the sequencer's error (negative).
    int connect(const std::string& from, const std::string& to) { return subscription(from, to, snd_seq_subscribe_port); }
    int disconnect(const std::string& from, const std::string& to) { return subscription(from, to, snd_seq_unsubscribe_port); }
    bool connected(const std::string& from, const std::string& to)
    {
        return subscription(from, to, [](snd_seq_t* seq, snd_seq_port_subscribe_t* subscription) {
                   return snd_seq_get_port_subscription(seq, subscription);
               })
               == 0;
    }

private:
    template <class Request>
    int subscription(const std::string& from, const std::string& to, Request&& request)
    {
        snd_seq_addr_t sender{}, dest{};
        if (!seq_ || !parseListed(seq_, from, sender) || !parseListed(seq_, to, dest))
            return -EINVAL;
        snd_seq_port_subscribe_t* subscription = nullptr;
        snd_seq_port_subscribe_alloca(&subscription);
        snd_seq_port_subscribe_set_sender(subscription, &sender);
        snd_seq_port_subscribe_set_dest(subscription, &dest);
        return request(seq_, subscription);
    }

    snd_seq_t* seq_ = nullptr;
};
