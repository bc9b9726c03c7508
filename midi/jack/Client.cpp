// SPDX-License-Identifier: GPL-3.0-or-later
#include "Client.h"

#include "JackTraces.h"
#include "LibjackMessages.h"
#include "MidiConstants.h"
#include "MidiErrors.h"
#include "ServerCalls.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace jack {

namespace {

// `server` is the server's name as the user gave it, empty for the default one.
std::string describeOpenFailure(jack_status_t status, const std::string& server)
{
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

// JACK2's libjack cancels its notification and process threads, asynchronously, when the client
// closes, which may be while a callback of ours runs on one of them (the shutdown callback wakes
// the thread that closes the client): cancelled inside our locks, the program would end or
// stall. The cancellation waits until the callback is over, and then acts here, outside our code.
template <class Callback>
void uncancelled(Callback&& callback)
{
    int before = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
    callback();
    pthread_setcancelstate(before, nullptr);
}

// A new thread takes the name of the thread that starts it: while libjack starts the client's
// threads, the opening thread is named for them, so that ps and top tell them from ours.
class NamedForLibjack {
public:
    NamedForLibjack()
    {
        pthread_getname_np(pthread_self(), before_, sizeof before_);
        nameThisThread("libjack");
    }
    ~NamedForLibjack() { nameThisThread(before_); }
    NamedForLibjack(const NamedForLibjack&) = delete;
    NamedForLibjack& operator=(const NamedForLibjack&) = delete;

private:
    char before_[16] = {};
};

} // namespace

std::string ServerNames::shown() const
{
    return named.empty() ? "default" : named;
}

ServerNames ServerNames::of(const std::string& server)
{
    Dl_info libjack{};
    const bool pipewire = dladdr(reinterpret_cast<void*>(&jack_client_open), &libjack) && libjack.dli_fname
                          && std::strstr(libjack.dli_fname, "pipewire");
    // JACK_DEFAULT_SERVER names a jackd; PipeWire's libjack has its own default server.
    if (pipewire)
        return {server, server, pipewireSocketsHere()};
    return {server, server.empty() ? environment("JACK_DEFAULT_SERVER") : server, {}};
}

bool ServerNames::mayAnswer() const
{
    return jackdAnswers(named) || anySocket(pipewireSockets);
}

std::shared_ptr<Client> Client::open(const std::string& clientName, const ServerNames& server,
                                     const ClientHooks& hooks)
{
    DetachedCall<std::shared_ptr<Client>> opening(
        [clientName, server, hooks] { return openUnbounded(clientName, server, hooks); });
    if (!opening.waitFor(AnswerBound))
        throw MidiError(midi_errors::jackServerSilent(server.shown(), AnswerBound.count()));
    return opening.take();
}

std::shared_ptr<Client> Client::openUnbounded(const std::string& clientName, const ServerNames& names,
                                              const ClientHooks& hooks)
{
    const std::string& server = names.asked;
    const NamedForLibjack threadsNamed;
    // libjack prints to the terminal unless told otherwise, for good and on every thread.
    LibjackMessages::install();
    LibjackMessages::forget();
    jack_status_t status{};
    jack_client_t* jack = server.empty()
                              ? jack_client_open(clientName.c_str(), JackNoStartServer, &status)
                              : jack_client_open(clientName.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                                 &status, server.c_str());
    if (!jack)
        throw MidiError(describeOpenFailure(status, names.named));
    std::shared_ptr<Client> client(new Client(jack, names.shown(), hooks), &Client::dispose);
    if (!client->outPort_ || !client->inPort_)
        throw MidiError("JACK could not register the ports of \"" + client->name_ + "\"" + LibjackMessages::said());
    jack_set_process_callback(
        jack, [](jack_nframes_t n, void* self) { return static_cast<Client*>(self)->pump_.process(n); },
        client.get());
    // JACK2's libjack calls the second alone when both are set, PipeWire's the first alone.
    jack_on_shutdown(
        jack,
        [](void* self) { uncancelled([self] { static_cast<Client*>(self)->shutdown_.record(nullptr); }); },
        client.get());
    jack_on_info_shutdown(
        jack,
        [](jack_status_t, const char* reason, void* self) {
            uncancelled([self, reason] { static_cast<Client*>(self)->shutdown_.record(reason); });
        },
        client.get());
    jack_set_port_registration_callback(
        jack,
        [](jack_port_id_t id, int registered, void* self) {
            uncancelled([=] {
                if (!registered)
                    static_cast<Client*>(self)->onPortUnregistered(id);
                static_cast<Client*>(self)->portChanges_->tell();
            });
        },
        client.get());
    jack_set_port_connect_callback(
        jack,
        [](jack_port_id_t a, jack_port_id_t b, int connected, void* self) {
            if (!connected)
                uncancelled([=] { static_cast<Client*>(self)->onDisconnected(a, b); });
        },
        client.get());
    jack_set_port_rename_callback(
        jack,
        [](jack_port_id_t, const char*, const char*, void* self) {
            uncancelled([self] { static_cast<Client*>(self)->portChanges_->tell(); });
        },
        client.get());
    jack_set_client_registration_callback(
        jack,
        [](const char*, int, void* self) {
            uncancelled([self] { static_cast<Client*>(self)->portChanges_->tell(); });
        },
        client.get());
    jack_set_sample_rate_callback(
        jack,
        [](jack_nframes_t rate, void* self) {
            static_cast<Client*>(self)->sampleRate_ = rate;
            return 0;
        },
        client.get());
    client->pump_.beginCycles();
    if (jack_activate(jack) != 0)
        throw MidiError("the JACK server did not activate the client \"" + client->name_ + "\""
                        + LibjackMessages::said());
    return client;
}

Client::Client(jack_client_t* jack, const std::string& server, const ClientHooks& hooks)
    : jack_(jack), name_(jack_get_client_name(jack)),
      outPort_(jack_port_register(jack, midi::OutPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0)),
      inPort_(jack_port_register(jack, midi::InPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0)),
      sampleRate_(jack_get_sample_rate(jack)),
      shutdown_(server,
                [this, then = hooks.shutDown] {
                    pump_.wakeInput(); // the input's worker tells its receiver
                    if (then)
                        then();
                }),
      pump_(jack, outPort_, inPort_, shutdown_), connections_(jack, outName(), inName(), pump_, shutdown_),
      portChanges_(hooks.portChanges)
{
}

Client::~Client()
{
    closeJack();
}

namespace {

// The clients given up and still closing on their calls' threads, by their servers' names.
struct Closing {
    std::string server;
    std::shared_ptr<Answer> closed;
};
std::mutex closingMutex;
std::vector<Closing> closing;

} // namespace

void Client::dispose(Client* client)
{
    std::string server = client->serverName();
    std::shared_ptr<Answer> closed = client->calls_.finish([client] { delete client; });
    std::lock_guard lock(closingMutex);
    closing.erase(std::remove_if(closing.begin(), closing.end(), [](const Closing& c) { return c.closed->given(); }),
                  closing.end());
    closing.push_back({std::move(server), std::move(closed)});
}

void Client::waitForClosings()
{
    std::vector<Closing> waited;
    {
        std::lock_guard lock(closingMutex);
        waited.swap(closing);
    }
    const auto deadline = std::chrono::steady_clock::now() + AnswerBound;
    for (const Closing& c : waited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!c.closed->waitFor(std::max(left, std::chrono::milliseconds(0))))
            std::fprintf(stderr, "Vantrel: %s; its JACK client is left open.\n",
                         midi_errors::jackServerSilent(c.server, AnswerBound.count()).c_str());
    }
}

std::shared_ptr<Answer> Client::closeAfterShutdown()
{
    return calls_.ask([this] { closeJack(); });
}

// Stops the process and notification threads and unregisters the ports; returns at once when
// the server is gone.
void Client::closeJack()
{
    std::lock_guard lock(jackMutex_);
    if (jack_)
        jack_client_close(jack_);
    jack_ = nullptr;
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
    std::lock_guard lock(jackMutex_);
    checkAlive(); // and so jack_ is open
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
    std::lock_guard lock(jackMutex_);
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
        if (watch->port == name && !watch->gone.exchange(true) && watch->input)
            pump_.wakeInput();
}

// Told whether the link's connection itself was removed (not an earlier link's, not one of
// the same ports made again since) by stillConnected(), once the graph has settled.
void Client::onDisconnected(jack_port_id_t a, jack_port_id_t b)
{
    jack_port_t* const ports[2] = {jack_port_by_id(jack_, a), jack_port_by_id(jack_, b)};
    if (!ports[0] || !ports[1])
        return;
    bool heard = false;
    for (int mine = 0; mine < 2; ++mine) {
        if (ports[mine] != outPort_ && ports[mine] != inPort_)
            continue;
        const bool toInput = ports[mine] == inPort_;
        const char* other = jack_port_name(ports[1 - mine]);
        std::lock_guard lock(watchMutex_);
        for (PortWatch* watch : watches_)
            if (other && watch->input == toInput && watch->port == other && watch->connected)
                heard = watch->disconnected = true;
    }
    if (heard)
        portChanges_->tell();
}

bool Client::stillConnected(const PortWatch& watch)
{
    std::lock_guard lock(jackMutex_);
    return jack_ && !serverGone()
           && jack_port_connected_to(watch.input ? inPort_ : outPort_, watch.port.c_str()) > 0;
}

} // namespace jack
