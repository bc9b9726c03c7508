// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connections.h"

#include "LibjackMessages.h"
#include "MidiService.h"
#include "WaitFor.h"

#include <cerrno>
#include <chrono>

namespace jack {

namespace {
constexpr auto ConnectTimeout = std::chrono::milliseconds(1000);
} // namespace

Connections::Connections(jack_client_t* jack, std::string outName, std::string inName, MidiPump& pump,
                         const ServerShutdown& shutdown)
    : jack_(jack), outName_(std::move(outName)), inName_(std::move(inName)), pump_(pump), shutdown_(shutdown)
{
}

bool Connections::connect(const std::string& from, const std::string& to)
{
    jack_port_t* source = jack_port_by_name(jack_, from.c_str());
    if (source && jack_port_connected_to(source, to.c_str()) > 0)
        return false;
    LibjackMessages::forget();
    const int result = jack_connect(jack_, from.c_str(), to.c_str());
    if (result != 0 && result != EEXIST) {
        shutdown_.check();
        throw MidiError("JACK could not connect \"" + from + "\" to \"" + to + "\"" + LibjackMessages::said());
    }
    // The server takes a connection into the graph at a cycle boundary. Waiting for that (a
    // cycle or two) keeps what is sent right after opening from leaving unconnected.
    waitFor([&] { return !source || shutdown_.happened() || jack_port_connected_to(source, to.c_str()) > 0; },
            ConnectTimeout);
    return result == 0;
}

void Connections::disconnect(const std::string& from, const std::string& to)
{
    if (shutdown_.happened() || jack_disconnect(jack_, from.c_str(), to.c_str()) != 0)
        return; // the server, or the port at the other end, has taken the connection with it
    // As with connecting: what is sent after this reaches the old port no more.
    jack_port_t* source = jack_port_by_name(jack_, from.c_str());
    waitFor([&] { return !source || shutdown_.happened() || jack_port_connected_to(source, to.c_str()) <= 0; },
            ConnectTimeout);
}

void Connections::connectOutput(const std::string& port)
{
    shutdown_.check();
    OutputConnection& connection = outputs_[port];
    if (connection.links == 0) {
        try {
            connection.ours = connect(outName_, port);
        } catch (const MidiError&) {
            outputs_.erase(port);
            throw;
        }
    }
    ++connection.links;
}

void Connections::disconnectOutput(const std::string& port)
{
    const auto connection = outputs_.find(port);
    if (connection == outputs_.end() || --connection->second.links > 0)
        return;
    if (connection->second.ours)
        disconnect(outName_, port);
    outputs_.erase(connection);
}

void Connections::beginInput(const std::string& port)
{
    shutdown_.check();
    // The last capture's ring is emptied before it is used again; a cycle still in it then
    // only delays this opening.
    if (ringToLetGo_ && (ringToLetGo_ = !pump_.letGoOfInput()))
        throw MidiError("the JACK process cycle still holds the last input");
    if (inputOpen_)
        throw MidiError("A JACK MIDI input is open already; close it first");
    pump_.beginCapture();
    try {
        inConnectionOurs_ = connect(port, inName_);
    } catch (const MidiError&) {
        pump_.stopCapturing();
        throw;
    }
    inSource_ = port;
    inputOpen_ = true;
}

void Connections::endInput()
{
    pump_.stopCapturing();
    if (!inputOpen_)
        return;
    const bool letGo = pump_.letGoOfInput();
    if (inConnectionOurs_)
        disconnect(inSource_, inName_);
    inputOpen_ = false;
    ringToLetGo_ = !letGo;
}

} // namespace jack
