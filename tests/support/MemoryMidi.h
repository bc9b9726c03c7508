// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A MIDI service in memory for the tests: ports that a test sets up and changes, a record of
// every byte sent, failures on demand, and input injected from any thread.

#include "MidiService.h"

#include <map>
#include <mutex>
#include <optional>

class MemoryMidiService final : public MidiService {
public:
    struct Sent {
        std::string port;
        std::vector<std::uint8_t> bytes;
    };

    MemoryMidiService(std::vector<std::string> outputs = {}, std::vector<std::string> inputs = {});

    std::string name() const override { return "memory"; }
    std::vector<std::string> outputPorts() override;
    std::vector<std::string> inputPorts() override;
    std::string defaultOutputName() const override { return "Vantrel"; }
    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override;
    std::unique_ptr<MidiOutputLink> openDefaultOutput() override;
    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override;

    void setPortListener(PortListener* listener) override { portChanges_.setListener(listener); }

    // The ports as the service lists them now; a test may change them at any time, from any
    // thread, and the listener is told on that thread as a real service tells on its own. As
    // with a real service, the links to a port that leaves the list are broken for good: an
    // output's sends fail, an input's receiver is told that its source has gone.
    void setOutputs(std::vector<std::string> ports);
    void setInputs(std::vector<std::string> ports);

    // Failures on demand, each raising a MidiError with the given text; an opening's failure may
    // be one the service recovers from by itself.
    void failOpening(std::optional<std::string> text, bool retriesItself = false)
    {
        failOpen_ = std::move(text);
        failOpenRetries_ = retriesItself;
    }
    // Lets `sendsBeforeFailure` more sends through, then fails every send with `text`.
    void failSending(std::string text, int sendsBeforeFailure = 0);
    void stopFailing();
    // A receiver that reads slowly: offers are taken only while it has room, `messages` more
    // from now; none is room without end. Plain sends ignore it.
    void limitRoom(std::optional<int> messages);

    // Every message sent, in order, with the port it went to.
    std::vector<Sent> sent() const;
    std::vector<std::vector<std::uint8_t>> sentBytes() const;
    void clearSent();
    int openOutputCount() const;
    // Outputs and inputs opened since the service was made, closed ones included.
    int openings() const;
    bool inputOpen(const std::string& port) const;

    // Delivers a message to the receiver that has `port` open, on the calling thread, as a
    // service thread would. Returns false when nobody has it open.
    bool inject(const std::string& port, const std::vector<std::uint8_t>& message, double seconds = 0);
    // Tells the receiver that has `port` open that the service dropped `messages` on the way.
    bool loseOnTheWay(const std::string& port, std::uint64_t messages);
    // Tells the receiver that has `port` open that the port has gone away, as a real service
    // does when the program behind it quits, and breaks its link. The port stays listed unless
    // the test changes that.
    bool sourceGoesAway(const std::string& port);

private:
    class Output;
    class Input;
    friend class Output;
    friend class Input;

    void record(const std::string& port, const std::uint8_t* message, std::size_t size);
    // Records the message when the receiver has room for it.
    bool recordIfRoom(const std::string& port, const std::uint8_t* message, std::size_t size);
    // Breaks the links to ports that the lists no longer hold. Called with the mutex held.
    void breakLinksToUnlistedPorts();

    mutable std::mutex mutex_;
    std::vector<std::string> outputs_;
    std::vector<std::string> inputs_;
    std::optional<std::string> failOpen_;
    bool failOpenRetries_ = false;
    std::optional<std::string> failSend_;
    int sendsBeforeFailure_ = 0;
    std::optional<int> room_;
    std::vector<Sent> sent_;
    int openOutputs_ = 0;
    int openings_ = 0;
    std::map<std::string, MidiReceiver*> receivers_;
    std::vector<Output*> outputLinks_;
    std::vector<Input*> inputLinks_;
    PortChangeRelay portChanges_;
};
