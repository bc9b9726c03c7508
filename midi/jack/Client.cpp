// SPDX-License-Identifier: GPL-3.0-or-later
#include "Client.h"

#include "LibjackMessages.h"
#include "MidiConstants.h"
#include "MidiErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jack {

namespace {

// `server` is the name asked for, or libjack's default one.
std::string describeOpenFailure(jack_status_t status, std::string server)
{
    if (server.empty() && std::getenv("JACK_DEFAULT_SERVER"))
        server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string which = server.empty() ? std::string() : " named \"" + server + "\"";
    if (status & JackServerFailed)
        return midi_errors::noJackServerRunning(server);
    if (status & JackVersionError)
        return "the JACK server" + which + " speaks another protocol version than this program's libjack";
    if (status & JackServerError)
        return "the JACK server" + which + " refused the connection";
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", unsigned(status));
    return "the JACK server" + which + " could not be reached (status " + code + ")" + LibjackMessages::said();
}

} // namespace

std::shared_ptr<Client> Client::open(const std::string& clientName, const std::string& server)
{
    // libjack prints to the terminal unless told otherwise, for good and on every thread.
    LibjackMessages::install();
    LibjackMessages::forget();
    jack_status_t status{};
    jack_client_t* jack = server.empty()
                              ? jack_client_open(clientName.c_str(), JackNoStartServer, &status)
                              : jack_client_open(clientName.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                                 &status, server.c_str());
    if (!jack)
        throw MidiError(describeOpenFailure(status, server));
    std::shared_ptr<Client> client(new Client(jack));
    if (!client->outPort_ || !client->inPort_)
        throw MidiError("JACK could not register the ports of \"" + client->name_ + "\"" + LibjackMessages::said());
    jack_set_process_callback(
        jack, [](jack_nframes_t n, void* self) { return static_cast<Client*>(self)->transport_.process(n); },
        client.get());
    jack_on_info_shutdown(
        jack,
        [](jack_status_t, const char* reason, void* self) { static_cast<Client*>(self)->shutdown_.record(reason); },
        client.get());
    jack_set_port_registration_callback(
        jack,
        [](jack_port_id_t id, int registered, void* self) {
            if (!registered)
                static_cast<Client*>(self)->onPortUnregistered(id);
            static_cast<Client*>(self)->portChanges_.tell();
        },
        client.get());
    jack_set_port_rename_callback(
        jack, [](jack_port_id_t, const char*, const char*, void* self) { static_cast<Client*>(self)->portChanges_.tell(); },
        client.get());
    jack_set_client_registration_callback(
        jack, [](const char*, int, void* self) { static_cast<Client*>(self)->portChanges_.tell(); }, client.get());
    jack_set_sample_rate_callback(
        jack,
        [](jack_nframes_t rate, void* self) {
            static_cast<Client*>(self)->sampleRate_ = rate;
            return 0;
        },
        client.get());
    client->transport_.start();
    if (jack_activate(jack) != 0)
        throw MidiError("the JACK server did not activate the client \"" + client->name_ + "\""
                        + LibjackMessages::said());
    return client;
}

Client::Client(jack_client_t* jack)
    : jack_(jack), name_(jack_get_client_name(jack)),
      outPort_(jack_port_register(jack, midi::OutPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0)),
      inPort_(jack_port_register(jack, midi::InPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0)),
      sampleRate_(jack_get_sample_rate(jack)), transport_(jack, outPort_, inPort_, shutdown_),
      connections_(jack, outName(), inName(), transport_, shutdown_)
{
}

Client::~Client()
{
    // Stops the process and notification threads and unregisters the ports; returns at once
    // when the server is gone.
    jack_client_close(jack_);
}

std::string Client::outName() const
{
    return name_ + ":" + midi::OutPortName;
}

std::string Client::inName() const
{
    return name_ + ":" + midi::InPortName;
}

bool Client::isOthersMidiPort(jack_port_t* port, unsigned long flags) const
{
    return port && !jack_port_is_mine(jack_, port) && (jack_port_flags(port) & flags) == flags
           && std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) == 0;
}

std::vector<std::string> Client::listPorts(unsigned long flags)
{
    checkAlive();
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(jack_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (const char** p = ports; *p; ++p)
            if (isOthersMidiPort(jack_port_by_name(jack_, *p), flags))
                names.emplace_back(*p);
        jack_free(ports);
    }
    checkAlive(); // a dead server's graph is still readable, but no longer true
    return names;
}

bool Client::isOffered(const std::string& name, unsigned long flags)
{
    checkAlive();
    const bool offered = isOthersMidiPort(jack_port_by_name(jack_, name.c_str()), flags);
    checkAlive();
    return offered;
}

void Client::watch(PortWatch& watch)
{
    std::lock_guard lock(watchMutex_);
    watches_.push_back(&watch);
}

void Client::unwatch(PortWatch& watch)
{
    std::lock_guard lock(watchMutex_);
    watches_.erase(std::remove(watches_.begin(), watches_.end(), &watch), watches_.end());
}

void Client::onPortUnregistered(jack_port_id_t id)
{
    jack_port_t* port = jack_port_by_id(jack_, id);
    const char* name = port ? jack_port_name(port) : nullptr;
    if (!name)
        return;
    std::lock_guard lock(watchMutex_);
    for (PortWatch* watch : watches_)
        if (watch->port == name && !watch->gone.exchange(true) && watch->wakeInput)
            transport_.wakeInput();
}

} // namespace jack
