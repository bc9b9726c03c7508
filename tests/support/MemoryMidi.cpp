// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryMidi.h"

#include "MidiErrors.h"

#include <algorithm>
#include <atomic>

namespace {

bool listed(const std::vector<std::string>& ports, const std::string& port)
{
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

template <class Link>
void forget(std::vector<Link*>& links, Link* link)
{
    // The link must be in the list, since erasing at end() is undefined. Both link constructors
    // add themselves, and each destructor calls this once.
    links.erase(std::find(links.begin(), links.end(), link));
}

} // namespace

// Registers itself with the service for as long as it lives, so that a change of the port list can
// reach and break it. It keeps a plain reference, so the service must outlive the link.
class MemoryMidiService::Output final : public MidiOutputLink {
public:
    // `port` empty: the default route, which never breaks.
    Output(MemoryMidiService& service, std::string port) : service_(service), port_(std::move(port))
    {
        // Taken here, so whoever makes an Output must have let go of the mutex first.
        std::lock_guard lock(service_.mutex_);
        ++service_.openOutputs_;
        ++service_.openings_;
        service_.outputLinks_.push_back(this);
    }
    ~Output() override
    {
        std::lock_guard lock(service_.mutex_);
        --service_.openOutputs_;
        forget(service_.outputLinks_, this);
    }
    void send(const std::uint8_t* message, std::size_t size) override
    {
        // Read without the mutex while setOutputs may be breaking the link on another thread,
        // hence the atomic flag.
        if (broken_)
            throw MidiError(midi_errors::outputAbsent(port_));
        service_.record(port_.empty() ? service_.defaultOutputName() : port_, message, size);
    }
    bool offer(const std::uint8_t* message, std::size_t size) override
    {
        if (broken_)
            throw MidiError(midi_errors::outputAbsent(port_));
        return service_.recordIfRoom(port_.empty() ? service_.defaultOutputName() : port_, message, size);
    }
    bool broken() const override { return broken_; }

    const std::string& port() const { return port_; }
    void breakIt() { broken_ = true; }

private:
    MemoryMidiService& service_;
    std::string port_;
    std::atomic<bool> broken_{false};
};

// Ties a receiver to a port until destroyed. Breaking the link does not remove it from receivers_,
// so the port still counts as open and openInput refuses it until the broken link is gone.
class MemoryMidiService::Input final : public MidiInputLink {
public:
    // Made with the service's mutex held.
    Input(MemoryMidiService& service, std::string port, MidiReceiver& receiver)
        : service_(service), port_(std::move(port)), receiver_(receiver)
    {
        service_.receivers_[port_] = &receiver;
        service_.inputLinks_.push_back(this);
    }
    ~Input() override
    {
        // Waits for a delivery under way, as inject holds the same mutex; afterwards the service
        // no longer calls the receiver. The mutex is not recursive, so a receiver must not close
        // its input from inside a callback.
        std::lock_guard lock(service_.mutex_);
        service_.receivers_.erase(port_);
        forget(service_.inputLinks_, this);
    }
    bool broken() const override { return broken_; }

    const std::string& port() const { return port_; }
    // With the service's mutex held, as a real service tells from its own thread.
    void breakIt()
    {
        // Only the first break tells the receiver: sourceGoesAway followed by a setInputs without
        // the port calls sourceGone once.
        if (!broken_.exchange(true))
            receiver_.sourceGone();
    }

private:
    MemoryMidiService& service_;
    std::string port_;
    MidiReceiver& receiver_;
    std::atomic<bool> broken_{false};
};

MemoryMidiService::MemoryMidiService(std::vector<std::string> outputs, std::vector<std::string> inputs)
    : outputs_(std::move(outputs)), inputs_(std::move(inputs))
{
}

std::vector<std::string> MemoryMidiService::outputPorts()
{
    std::lock_guard lock(mutex_);
    return outputs_;
}

std::vector<std::string> MemoryMidiService::inputPorts()
{
    std::lock_guard lock(mutex_);
    return inputs_;
}

std::unique_ptr<MidiOutputLink> MemoryMidiService::openOutput(const std::string& port)
{
    {
        std::lock_guard lock(mutex_);
        // Checked before the port name, so a demanded failure also hides an unlisted port. A
        // refused opening is not counted in openings_.
        if (failOpen_)
            throw MidiError(*failOpen_, failOpenRetries_);
        if (!listed(outputs_, port))
            throw MidiError("no output port named \"" + port + "\"");
    }
    // The mutex is released by now because Output's constructor locks it; holding it here would
    // deadlock.
    return std::make_unique<Output>(*this, port);
}

std::unique_ptr<MidiOutputLink> MemoryMidiService::openDefaultOutput()
{
    {
        std::lock_guard lock(mutex_);
        if (failOpen_)
            throw MidiError(*failOpen_, failOpenRetries_);
    }
    return std::make_unique<Output>(*this, std::string());
}

std::unique_ptr<MidiInputLink> MemoryMidiService::openInput(const std::string& port, MidiReceiver& receiver)
{
    // Held until the link is made, as Input's constructor relies on it. The check for an open port
    // and the registration are thus one step, and two threads cannot both open the same port.
    std::lock_guard lock(mutex_);
    if (failOpen_)
        throw MidiError(*failOpen_, failOpenRetries_);
    if (!listed(inputs_, port))
        throw MidiError("no input port named \"" + port + "\"");
    if (receivers_.count(port))
        throw MidiError("input port \"" + port + "\" is already open");
    ++openings_;
    return std::make_unique<Input>(*this, port, receiver);
}

void MemoryMidiService::setOutputs(std::vector<std::string> ports)
{
    {
        std::lock_guard lock(mutex_);
        outputs_ = std::move(ports);
        breakLinksToUnlistedPorts();
    }
    // Told after the mutex is released, so a listener can ask for the port lists from its
    // callback. By then the links to ports that left are already broken.
    portChanges_.tell();
}

void MemoryMidiService::setInputs(std::vector<std::string> ports)
{
    {
        std::lock_guard lock(mutex_);
        inputs_ = std::move(ports);
        breakLinksToUnlistedPorts();
    }
    portChanges_.tell();
}

// A broken link stays broken even if its port is listed again; a new one must be opened. Checking
// both lists after either change does no harm, as breaking a link twice has no further effect.
void MemoryMidiService::breakLinksToUnlistedPorts()
{
    for (Output* link : outputLinks_)
        if (!link->port().empty() && !listed(outputs_, link->port()))
            link->breakIt();
    for (Input* link : inputLinks_)
        if (!listed(inputs_, link->port()))
            link->breakIt();
}

void MemoryMidiService::failSending(std::string text, int sendsBeforeFailure)
{
    std::lock_guard lock(mutex_);
    failSend_ = std::move(text);
    sendsBeforeFailure_ = sendsBeforeFailure;
}

void MemoryMidiService::stopFailing()
{
    std::lock_guard lock(mutex_);
    // Neither the count left by failSending nor the limit set by limitRoom is reset. The count is
    // read only while failSend_ is set, and failSending sets both together.
    failOpen_.reset();
    failSend_.reset();
}

void MemoryMidiService::limitRoom(std::optional<int> messages)
{
    std::lock_guard lock(mutex_);
    room_ = messages;
}

// With room for 1, the first offer takes the room to 0 and is recorded; the second returns false
// without reaching record, so it uses up none of the sends allowed before a failure.
bool MemoryMidiService::recordIfRoom(const std::string& port, const std::uint8_t* message, std::size_t size)
{
    {
        std::lock_guard lock(mutex_);
        if (room_) {
            if (*room_ <= 0)
                return false;
            --*room_;
        }
    }
    // Called outside the block above because record locks the same mutex.
    record(port, message, size);
    return true;
}

void MemoryMidiService::record(const std::string& port, const std::uint8_t* message, std::size_t size)
{
    std::lock_guard lock(mutex_);
    // With 2 sends allowed, two messages are recorded while the count goes 2, 1, 0; the third and
    // later ones throw and leave no trace in sent_, until stopFailing.
    if (failSend_) {
        if (sendsBeforeFailure_ <= 0)
            throw MidiError(*failSend_);
        --sendsBeforeFailure_;
    }
    sent_.push_back({port, std::vector<std::uint8_t>(message, message + size)});
}

std::vector<MemoryMidiService::Sent> MemoryMidiService::sent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<std::vector<std::uint8_t>> MemoryMidiService::sentBytes() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const auto& s : sent_)
        bytes.push_back(s.bytes);
    return bytes;
}

void MemoryMidiService::clearSent()
{
    std::lock_guard lock(mutex_);
    sent_.clear();
}

int MemoryMidiService::openOutputCount() const
{
    std::lock_guard lock(mutex_);
    return openOutputs_;
}

int MemoryMidiService::openings() const
{
    std::lock_guard lock(mutex_);
    return openings_;
}

bool MemoryMidiService::inputOpen(const std::string& port) const
{
    std::lock_guard lock(mutex_);
    return receivers_.count(port) > 0;
}

bool MemoryMidiService::inject(const std::string& port, const std::vector<std::uint8_t>& message, double seconds)
{
    // Held while delivering, as a real service holds its port: closing waits for delivery to end.
    std::lock_guard lock(mutex_);
    auto it = receivers_.find(port);
    if (it == receivers_.end())
        return false;
    // Runs under the mutex, so the receiver must not call back into a method of the service that
    // locks it.
    it->second->receive(message.data(), message.size(), seconds);
    return true;
}

bool MemoryMidiService::loseOnTheWay(const std::string& port, std::uint64_t messages)
{
    std::lock_guard lock(mutex_);
    auto it = receivers_.find(port);
    if (it == receivers_.end())
        return false;
    it->second->lost(messages);
    return true;
}

bool MemoryMidiService::sourceGoesAway(const std::string& port)
{
    std::lock_guard lock(mutex_);
    for (Input* link : inputLinks_)
        if (link->port() == port) {
            link->breakIt();
            // The first match is enough, since openInput allows one link per port. A second call
            // still returns true while the broken link lives, though the receiver is not told
            // again.
            return true;
        }
    return false;
}
