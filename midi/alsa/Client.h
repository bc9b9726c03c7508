// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's sequencer client: the kernel's sequencer opened once, the ports "MIDI out" and
// "MIDI in" for the client's whole life, the other clients' ports listed and looked up, and the
// announcements of ports that go away.

#include "MidiService.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace alsa {

std::string errorText(int err); // "ALSA sequencer: <libasound's words>"
void check(int err);            // throws MidiError with errorText() when err < 0

struct Address {
    int client = -1;
    int port = -1;
    bool operator==(const Address& other) const { return client == other.client && port == other.port; }
};

// What other programs must be allowed to do with a port we list: write to it (an output of
// ours), or read from it (an input).
constexpr unsigned OutputCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned InputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

// A port that an announcement says has gone: one port, or every port of a client (port -1).
struct GonePorts {
    Address address;
    bool matches(Address source) const
    {
        return source.client == address.client && (address.port < 0 || source.port == address.port);
    }
};

class Client {
public:
    // Throws MidiError when the sequencer cannot be opened.
    explicit Client(const std::string& clientName);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    snd_seq_t* seq() const { return seq_.get(); }
    // The events the client numbered `client` can take into its input now; -1 when it keeps no
    // input pool or cannot be asked (ReceiverRoom.h).
    int inputRoom(int client) const;
    int id() const { return id_; }
    int outPort() const { return out_; }
    int inPort() const { return in_; }

    // The other clients' ports that offer `caps`, named as aconnect -l names them.
    std::vector<std::string> ports(unsigned caps) const;
    // Whether the port listed as `name` is there now: two questions about that one port.
    bool isOffered(const std::string& name, unsigned caps) const;
    // The address of the port listed as `name` now; throws MidiError when it is not there.
    Address find(const std::string& name, unsigned caps) const;
    const std::string& ownOutputName() const { return ownOutputName_; }

    // Sends one complete message to every subscriber of "MIDI out"; returns the sequencer's
    // error (negative) or 0. Throws MidiError for bytes that are not one message.
    int send(const std::uint8_t* message, std::size_t size);

    // Which of the other programs' ports an announcement says have gone: a port or a client
    // that left.
    std::optional<GonePorts> goneIn(const snd_seq_event_t& announcement) const;
    // The port whose connection to "MIDI in" an announcement says was removed: by another
    // program, or by the sequencer because that port is going away.
    std::optional<Address> disconnectedFromIn(const snd_seq_event_t& announcement) const;
    // Whether an announcement says that a connection from "MIDI out" was removed: the output
    // component then makes its own again, as for a port that came back.
    bool disconnectedFromOut(const snd_seq_event_t& announcement) const;
    // Whether an announcement tells of another program's port or client coming, going or
    // changing, which may change what ports() lists.
    bool changesPortList(const snd_seq_event_t& announcement) const;

private:
    struct SeqCloser {
        void operator()(snd_seq_t* seq) const { snd_seq_close(seq); }
    };
    struct CodecFree {
        void operator()(snd_midi_event_t* codec) const { snd_midi_event_free(codec); }
    };

    std::unique_ptr<snd_seq_t, SeqCloser> seq_;
    int id_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string ownOutputName_;

    std::mutex sendMutex_; // the encoder, and libasound's buffer for long events
    std::unique_ptr<snd_midi_event_t, CodecFree> encoder_;
};

} // namespace alsa
