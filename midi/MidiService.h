// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI service behind TMidiOutput and TMidiInput: the ALSA sequencer, a JACK server, or the
// in-memory service of the tests. The components own the program's rules (port numbers counted
// and counted again, open/closed state, the input queue); a service only lists, connects, sends
// and receives.
//
// A real service is one client of the sequencer or server, named after the program, for the
// program's whole life, with two permanent ports named the same on every service: "MIDI out"
// and "MIDI in". Opening an output connects "MIDI out" to the chosen port; destroying the link
// removes that connection and no other, so connections that other programs or a patchbay made
// stay. The default output (port -1) is "MIDI out" with no connection of the program's own.
// Opening an input connects the chosen port to "MIDI in" in the same way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// An error of the MIDI service, carrying the service's own text.
class MidiError : public std::runtime_error {
public:
    // `retriesItself`: the service recovers by itself (a JACK server that shut down is joined
    // again once it runs), and the text says so: the user has nothing to do.
    explicit MidiError(const std::string& what, bool retriesItself = false)
        : std::runtime_error(what), retriesItself_(retriesItself)
    {
    }
    bool retriesItself() const { return retriesItself_; }

private:
    bool retriesItself_;
};

// Called on a thread of the service's, never on the GUI thread. It must not touch GUI objects
// and must not block.
class MidiReceiver {
public:
    // Once per complete message: a system-exclusive message arrives whole, F0 to F7.
    virtual void receive(const std::uint8_t* message, std::size_t size, double seconds) = 0;
    // The service had to drop `messages` messages on their way to this input (its own buffer
    // was full); never silent.
    virtual void lost(std::uint64_t messages) = 0;
    // The port this input is connected to has gone away; nothing more arrives from it.
    virtual void sourceGone() = 0;

protected:
    ~MidiReceiver() = default;
};

// An open output: the connection from "MIDI out" to the chosen port (or none, for the default
// route). Destroying it removes that connection.
class MidiOutputLink {
public:
    virtual ~MidiOutputLink() = default;
    // Sends one complete message; throws MidiError with the service's text when it cannot,
    // including when the chosen port has gone away since the link was opened.
    virtual void send(const std::uint8_t* message, std::size_t size) = 0;
    // As send(), but false, sending nothing, while the receiver's input buffer is full: a
    // receiver that reads slower than a burst arrives takes the rest a moment later. A service
    // whose own buffer absorbs any burst has no such state.
    virtual bool offer(const std::uint8_t* message, std::size_t size)
    {
        send(message, size);
        return true;
    }
    // Waits (bounded) until the service has handed on every message sent so far, so that none
    // is lost when the program exits right after. False when it could not within its bound, or
    // the link broke: what was left may never arrive. A service that delivers each message as
    // it is sent has nothing to wait for.
    virtual bool drain() { return true; }
    // True once the link can carry nothing more: its port has gone away (even if a port of the
    // same name has come since) or the service lost its server. The component then opens a new
    // link when the port is offered again.
    virtual bool broken() const { return false; }
};

// An open input delivering to the MidiReceiver it was opened with. Destroying it removes the
// connection and drops whatever the service still held for it; once the destructor has
// returned, the receiver is never called again.
class MidiInputLink {
public:
    virtual ~MidiInputLink() = default;
    // As MidiOutputLink::broken(); the receiver has been told through sourceGone().
    virtual bool broken() const { return false; }
};

// Told when other programs' ports appear, go away or are renamed. Called on a thread of the
// service's, never on the GUI thread: it must not touch GUI objects and must not block.
class PortListener {
public:
    virtual void portsChanged() = 0;

protected:
    ~PortListener() = default;
};

// Hands a service's news of ports to the one listener set, from whichever thread has them.
class PortChangeRelay {
public:
    // Once this returns, the listener given before is never called again.
    void setListener(PortListener* listener)
    {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }
    void tell()
    {
        std::lock_guard lock(mutex_);
        if (listener_)
            listener_->portsChanged();
    }

private:
    std::mutex mutex_;
    PortListener* listener_ = nullptr;
};

class MidiService {
public:
    virtual ~MidiService() = default;

    // "ALSA", "JACK", ... for messages and the command line.
    virtual std::string name() const = 0;
    // False for the stand-in of a service that could not be had: it lists no ports, and each of
    // its openings says why, in the text that whyUnavailable() gives (empty for a service).
    virtual bool available() const { return true; }
    virtual std::string whyUnavailable() const { return {}; }

    // The ports of other programs as they are now, in the service's order, with the names the
    // service gives them (what aconnect -l or jack_lsp show). The program's own ports never
    // appear here. Throws MidiError.
    virtual std::vector<std::string> outputPorts() = 0;
    virtual std::vector<std::string> inputPorts() = 0;

    // Whether the port listed as `name` is offered now. A service that can look one port up
    // answers without listing them all, which the components ask for at every selection.
    virtual bool offersOutput(const std::string& name) { return isListed(outputPorts(), name); }
    virtual bool offersInput(const std::string& name) { return isListed(inputPorts(), name); }

    // Who is told when the lists above change (null: nobody). A service that cannot tell keeps
    // its lists as they were first read.
    virtual void setPortListener(PortListener*) {}

    // The full name of the program's own "MIDI out", which stands for the default route.
    virtual std::string defaultOutputName() const = 0;

    // Connect to a port by the name outputPorts()/inputPorts() gave. Throw MidiError when they
    // cannot. An open input hears its port and whatever else is connected to "MIDI in" (by a
    // patchbay, say); with no input open nothing is heard.
    virtual std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) = 0;
    virtual std::unique_ptr<MidiOutputLink> openDefaultOutput() = 0;
    virtual std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) = 0;

protected:
    static bool isListed(const std::vector<std::string>& ports, const std::string& name)
    {
        return std::find(ports.begin(), ports.end(), name) != ports.end();
    }
};

// The names a service can be asked for by: "alsa" and "jack".
bool isMidiServiceName(const std::string& name);

// What says which MIDI service to open, and which JACK server to reach.
struct MidiServiceChoice {
    std::string named;           // "alsa" or "jack", from the command line
    std::string fromEnvironment; // what VANTREL_MIDI holds
    std::string jackServer;      // what JACK_DEFAULT_SERVER holds; empty for the default server

    // `named`, and the rest from the process's environment.
    static MidiServiceChoice ofProcess(const std::string& named);
};

// The system's MIDI service: the one `choice.named` names ("alsa" or "jack"), else the one
// `choice.fromEnvironment` names; with neither, the ALSA sequencer when it can be opened,
// otherwise a running JACK server. libjack is loaded only when JACK is tried: named, or chosen by
// itself when jackServerMayRun() finds a server's trace. When the service cannot be had (or the
// name is unknown) the result lists no ports and every opening fails with a plain account of what
// was tried. Never throws.
std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName, const MidiServiceChoice& choice);
// The same with the choice of the command line, `named`, and of the environment.
std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName, const std::string& named = {});

// The same for the program's window, which outlives a missing service: when the service chosen
// (or, with no choice, any service) is not there yet, the result stands in for it, unavailable,
// and looks for it again once a second off the caller's thread; once it opens, the result is
// that service, and tells its port listener. An unknown name is not waited for.
std::unique_ptr<MidiService> openOrAwaitSystemMidiService(const std::string& clientName,
                                                          const MidiServiceChoice& choice);
// The stand-in itself: unavailable with `why`, it tries `open` whenever `worthTrying()` says so,
// at most once a second, until `open` gives an available service (a MidiError means not yet).
std::unique_ptr<MidiService> awaitMidiService(std::string why, std::function<bool()> worthTrying,
                                              std::function<std::unique_ptr<MidiService>()> open);

// Whether a JACK server may be running for libjack to reach, told from what servers leave in the
// file system: a JACK2 server listens on a socket "jack_<server>_<uid>_0" in `shmDirectory`, a
// JACK1 server in a folder "jack-<uid>" (or "jack", shared by all users) there, and PipeWire's
// JACK through PipeWire's own socket, one of `pipewireSockets`. A stale trace of a server that
// died answers yes as well: libjack then tells. No means that libjack could only have answered
// that no server runs, after loading itself and Berkeley DB (more than the rest of the start).
bool jackServerMayRun(const std::string& shmDirectory, const std::vector<std::string>& pipewireSockets);
