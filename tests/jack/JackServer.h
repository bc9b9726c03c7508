// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixtures for JACK: a private JACK server per test process, and a small JACK client that
// plays a synth (a sink port recording every byte) and a controller (a source port).

#include <jack/jack.h>

#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// `jackd --no-realtime --sync -n <unique name> -d dummy -r 48000 -p 128`. start() makes it the
// test server (testServer()), which the JACK clients the tests open afterwards connect to.
// The server receives SIGTERM when the thread that started it exits (start it from the main
// thread), so a crashed test leaves no server behind. JACK's shared registry takes at most 8
// servers at a time, which bounds how many JACK test processes can run at once.
class JackServer {
public:
    JackServer();
    ~JackServer(); // stop()
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Starts the server and waits (bounded) until a client can connect. On failure returns
    // false with the reason and the server's output in `why`. It may start again after stop(),
    // under the same name: the server that comes back.
    bool start(std::string* why = nullptr);
    const std::string& name() const { return name_; }
    // What the server has printed so far (for failure reports).
    std::string log() const;

    // Sends `signal` and waits for the server to exit (SIGKILL after a few seconds); removes what
    // a killed server leaves in /dev/shm under its name. After a SIGKILL, the destructor starts
    // and stops a server of the same name to free the server's entry in JACK's shared registry;
    // the process must have closed its clients of the killed server by then.
    void stop(int signal = SIGTERM);
    // Freezes and thaws the server (SIGSTOP / SIGCONT): no process cycles in between.
    void pause();
    void resume();

private:
    bool launch(std::string* why);
    // Signals the server and waits for it to exit; true when it died of SIGKILL.
    bool terminate(int signal);

    std::string name_;
    std::string logPath_;
    pid_t pid_ = -1;
    bool killed_ = false;
};

// The server the tests' JACK clients connect to: the one a JackServer last started, or another
// one a test chooses. Not JACK_DEFAULT_SERVER: the environment must not change once threads that
// may read it run (glibc's getenv and setenv do not mix).
const std::string& testServer();
void useTestServer(const std::string& name);

// `base` made unique to this process: "<base>-<pid>". Every JACK client a test opens needs such
// a name, whatever server it is on: libjack (jackd2) names a client's notification socket
// /dev/shm/jack_<client>_<uid>_0 without the server's name, so two processes with clients of the
// same name, even on different servers, take each other's socket and both break.
std::string uniqueClientName(const std::string& base);

// A JACK client of the tests with a MIDI sink "<name>:in" and a MIDI source "<name>:out", or
// ports named as the test asks.
class TestPeer {
public:
    // Opens the client "<base>-<pid>" (see uniqueClientName) on testServer().
    explicit TestPeer(const std::string& base, const std::string& sinkPort = "in",
                      const std::string& sourcePort = "out");
    ~TestPeer(); // goAway()
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    bool isOpen() const { return client_ != nullptr; }
    // Whether libjack has told this client that its server shut down.
    bool serverGone() const { return shared_->serverGone.load(); }
    std::string sinkName() const { return name_ + ":" + sinkPort_; }
    std::string sourceName() const { return name_ + ":" + sourcePort_; }

    // Every byte that arrived at the sink, in arrival order.
    std::vector<std::uint8_t> received() const;
    // Waits until at least `count` bytes have arrived; false after `timeoutMs`.
    bool waitForBytes(std::size_t count, int timeoutMs = 10000) const;
    // Process cycles in which the sink got something, and the most events in one of them.
    int cyclesWithInput() const { return shared_->cyclesWithInput.load(); }
    int mostEventsInOneCycle() const { return shared_->mostEventsInOneCycle.load(); }

    // Sends the messages from the source port, all in one cycle, in order; returns once that
    // cycle has taken them, false when none did within `timeoutMs`.
    bool send(std::vector<std::vector<std::uint8_t>> messages, int timeoutMs = 10000);

    // Connects two ports by name and waits until the server's graph carries the connection.
    bool connect(const std::string& from, const std::string& to);
    // Removes that connection, as a patchbay does, and waits until the graph no longer carries it.
    bool disconnect(const std::string& from, const std::string& to);
    // The full names of the MIDI ports the server lists with `flags` (JackPortIsInput, ...).
    std::vector<std::string> midiPorts(unsigned long flags = 0) const;
    // The full names of the ports connected to `port`, sorted.
    std::vector<std::string> connectionsOf(const std::string& port) const;

    // Closes the client: its ports go away. A client of a server that has shut down is left as
    // it is.
    void goAway();

private:
    // What libjack's threads use. A client of a server that died is never closed, and its parked
    // process thread may still hold this: it is then never deleted.
    struct Shared {
        jack_port_t* sink = nullptr;
        jack_port_t* source = nullptr;

        // The sink's record: written by the process thread only, published through recorded.
        static constexpr std::size_t RecordCapacity = 4 * 1024 * 1024;
        std::unique_ptr<std::uint8_t[]> record = std::make_unique<std::uint8_t[]>(RecordCapacity);
        std::atomic<std::size_t> recorded{0};
        std::atomic<bool> recordOverflow{false};
        std::atomic<int> cyclesWithInput{0};
        std::atomic<int> mostEventsInOneCycle{0};

        std::atomic<bool> serverGone{false};

        // The source's next batch: handed to the process thread by batchReady, given back by
        // clearing it.
        std::vector<std::vector<std::uint8_t>> batch;
        std::atomic<bool> batchReady{false};
    };
    static int process(jack_nframes_t nframes, void* shared);

    std::string name_;
    std::string sinkPort_;
    std::string sourcePort_;
    jack_client_t* client_ = nullptr;
    Shared* const shared_ = new Shared;
    bool leftToLibjack_ = false; // with shared_, which is then never deleted
};
