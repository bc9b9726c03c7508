// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader thread: it reads everything that reaches the client, hands whole messages to the
// receivers of the open inputs and tells them when their port has gone or messages were lost.
//
// It shares the one sequencer handle with the caller's thread: sending and the ioctls
// (subscriptions, queries) touch none of the handle's input state, which only the reader uses.
// The connections of the open inputs are made and removed under the reader's lock, by the
// caller's thread when an input opens or closes and by the reader when another program removes
// one.

#include "Client.h"
#include "Connections.h"
#include "InputLosses.h"
#include "SysexAssembly.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace alsa {

// An open input as the reader sees it.
struct InputRoute {
    Address source;
    MidiReceiver* receiver;
    std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    // Under the reader's lock while the route is added.
    bool gone = false;
    bool ownsConnection = false; // false: another program (a patchbay) made the connection
};

class Reader {
public:
    Reader(Client& client, Connections& connections);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Connects the route's source to "MIDI in", or takes the connection another program made
    // as it stands, and delivers what comes from that source to `route` from then on, with
    // whatever comes over connections that a patchbay made to "MIDI in" from ports no input
    // has chosen. While the
    // route is added, a connection that another program removes is made again. Throws
    // MidiError when its source is open already or the sequencer refuses the connection.
    void add(InputRoute& route);
    // Delivers to `route` no more, and removes its connection if the program made it: once
    // this returns, its receiver is never called again.
    void remove(InputRoute& route);
    // Whether the receiver of `route` has been told that its source has gone.
    bool gone(const InputRoute& route);
    // Has the reader drop everything the client still holds, so that nothing from before
    // reaches the next opening: neither messages nor the announcement of a disconnection, which
    // would make a new opening of the same port connect again and take its own connection for
    // another program's. Waits for the drop briefly (the window's thread calls it); should the
    // reader be held up longer, whatever it reads before dropping goes to no route. What waits
    // for other open inputs is dropped as well; the program opens one at a time. The port
    // listener is told afterwards, in case a dropped announcement told of a port change.
    void dropWaitingInput();

    // Told whenever the System Announce port says that another program's ports changed.
    PortChangeRelay& portChanges() { return portChanges_; }

private:
    void wake() const;
    void run();
    void dropIfAsked();
    bool dropAsked() const { return dropsDone_ < dropsRequested_; } // under mutex_
    void readPending();
    void lose(int cellsWaiting);
    void tellLost(std::uint64_t messages);
    void announced(const snd_seq_event_t& event);
    void connectAgain(InputRoute& route);
    void tellGone(InputRoute& route);
    bool anyInputOpen();
    void decode(const snd_seq_event_t& event);
    void deliver(Address source, const std::uint8_t* message, std::size_t size);
    void deliverAssembled(Address source, SysexAssembly::Outcome outcome);

    Client& client_;
    Connections& connections_;
    int wake_ = -1;

    // The reader's own.
    struct CodecFree {
        void operator()(snd_midi_event_t* codec) const { snd_midi_event_free(codec); }
    };
    std::unique_ptr<snd_midi_event_t, CodecFree> decoder_;
    SysexAssembly sysex_;
    InputLosses losses_;
    PortChangeRelay portChanges_;

    // Guards what follows; the reader calls the receivers while holding it, so that a removed
    // route's receiver is never called once remove() has taken it out.
    std::mutex mutex_;
    std::condition_variable dropped_;
    std::vector<InputRoute*> routes_;
    std::uint64_t dropsRequested_ = 0;
    std::uint64_t dropsDone_ = 0;
    bool stopping_ = false;
    bool reading_ = true;

    std::thread thread_; // last: started once everything above exists
};

} // namespace alsa
