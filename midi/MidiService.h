#pragma once
// The MIDI service behind TMidiOutput and TMidiInput: the ALSA sequencer, a JACK server,
// or the in-memory service of the tests. The components own the program's rules (port
// numbers counted once, open/closed state, the input queue); a service only lists, opens,
// sends and receives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// An error of the MIDI service, carrying the service's own text.
class MidiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called on the service's own thread, once per complete message (a system-exclusive
// message arrives whole, F0 to F7). It must not touch GUI objects and must not block.
class MidiReceiver {
public:
    virtual void receive(const std::uint8_t* message, std::size_t size, double seconds) = 0;

protected:
    ~MidiReceiver() = default;
};

// An open output port. Destroying it closes the port.
class MidiOutputLink {
public:
    virtual ~MidiOutputLink() = default;
    // Sends one complete message; throws MidiError with the service's text when it cannot.
    virtual void send(const std::uint8_t* message, std::size_t size) = 0;
};

// An open input port delivering to the MidiReceiver it was opened with. Destroying it closes
// the port; once the destructor has returned, the receiver is never called again.
class MidiInputLink {
public:
    virtual ~MidiInputLink() = default;
};

class MidiService {
public:
    virtual ~MidiService() = default;

    // "ALSA", "JACK", ... for messages and the log.
    virtual std::string name() const = 0;

    // The ports of other programs as they are now, in the service's order, with the names the
    // service gives them. The program's own ports never appear here. Throws MidiError.
    virtual std::vector<std::string> outputPorts() = 0;
    virtual std::vector<std::string> inputPorts() = 0;

    // The name of the program's own output port that stands for the default route (port -1):
    // a port that any synth or patchbay can connect to.
    virtual std::string defaultOutputName() const = 0;

    // Open a port by the name outputPorts()/inputPorts() gave. Throw MidiError when they cannot.
    virtual std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) = 0;
    virtual std::unique_ptr<MidiOutputLink> openDefaultOutput() = 0;
    virtual std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) = 0;
};

// The system's MIDI service: the ALSA sequencer when it can be opened, otherwise a running
// JACK server, otherwise a service that lists no ports and whose every opening fails with a
// plain account of what was tried. Never throws.
std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName);
