// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackServer.h"

#include "WaitFor.h"

#include <jack/midiport.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr auto StartTimeout = std::chrono::seconds(10);
constexpr auto StopTimeout = std::chrono::seconds(5);

void silent(const char*) {}
void toStderr(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

JackServer::JackServer()
{
    static std::atomic<int> counter{0};
    name_ = "vantrel-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    logPath_ = (std::filesystem::temp_directory_path() / (name_ + ".log")).string();
}

JackServer::~JackServer()
{
    stop();
    if (killed_) {
        // JACK's shared registry holds only a few servers, and it frees the entry of a killed one
        // only when a server of the same name starts again: start one and stop it properly.
        // Not earlier: libjack must not meet a new server while clients of the dead one live.
        if (launch(nullptr))
            terminate(SIGTERM);
        stop();
    }
    std::error_code ignored;
    std::filesystem::remove(logPath_, ignored);
}

std::string JackServer::log() const
{
    return readFile(logPath_);
}

bool JackServer::start(std::string* why)
{
    if (launch(why)) {
        killed_ = false; // a server of the same name has freed the killed one's registry entry
        useTestServer(name_);
        return true;
    }
    stop(SIGKILL);
    return false;
}

void JackServer::stop(int signal)
{
    if (pid_ > 0 && terminate(signal))
        killed_ = true;
    // A killed server leaves its socket and semaphores (named after it) behind.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string file = entry.path().filename().string();
        if (file.find("_" + name_ + "_") != std::string::npos)
            std::filesystem::remove(entry.path(), error);
    }
}

bool JackServer::launch(std::string* why)
{
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason + "\n--- jackd output ---\n" + readFile(logPath_);
        return false;
    };

    std::string path;
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':') && path.empty();)
        if (access((dir + "/jackd").c_str(), X_OK) == 0)
            path = dir + "/jackd";
    if (path.empty())
        return fail("jackd is not installed (not found in PATH)");

    // --sync: the server waits for every client each cycle. Without it, a client that the
    // (not real-time, shared) CPU lets miss a cycle loses that cycle's MIDI, and tests that
    // count every byte fail now and then.
    std::vector<std::string> args = {"jackd", "--no-realtime", "--sync", "-n", name_,
                                     "-d", "dummy", "-r", "48000", "-p", "128"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The child of a threaded process: nothing but async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM); // the server goes when the test process does
        if (getppid() != parent)
            _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0
            || dup2(out, STDERR_FILENO) < 0)
            _exit(127);
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
        execve(path.c_str(), argv.data(), environ);
        _exit(127);
    }
    if (pid_ < 0) {
        pid_ = -1;
        return fail("jackd could not be started: " + std::string(std::strerror(errno)));
    }

    // Poll until a client can connect; libjack's complaints about the missing server are muted.
    jack_set_error_function(silent);
    jack_set_info_function(silent);
    bool exited = false;
    const std::string probeName = uniqueClientName("probe");
    const bool up = waitFor(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited = true;
                pid_ = -1;
                return true;
            }
            jack_client_t* probe = jack_client_open(probeName.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                                    nullptr, name_.c_str());
            if (!probe)
                return false;
            jack_client_close(probe);
            return true;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(StartTimeout), std::chrono::milliseconds(2));
    jack_set_error_function(toStderr);
    jack_set_info_function(toStderr);
    if (exited)
        return fail("jackd exited while starting");
    if (!up)
        return fail("jackd did not accept a client within 10 seconds");
    return true;
}

bool JackServer::terminate(int signal)
{
    kill(pid_, signal);
    kill(pid_, SIGCONT); // a paused server handles nothing, SIGTERM included
    int status = 0;
    const bool exited = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                std::chrono::duration_cast<std::chrono::milliseconds>(StopTimeout));
    if (!exited) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void JackServer::pause()
{
    if (pid_ > 0)
        kill(pid_, SIGSTOP);
}

void JackServer::resume()
{
    if (pid_ > 0)
        kill(pid_, SIGCONT);
}

namespace {
std::string& currentTestServer()
{
    static std::string name;
    return name;
}
} // namespace

const std::string& testServer()
{
    return currentTestServer();
}

void useTestServer(const std::string& name)
{
    currentTestServer() = name;
}

std::string uniqueClientName(const std::string& base)
{
    return base + "-" + std::to_string(getpid());
}

TestPeer::TestPeer(const std::string& base, const std::string& sinkPort, const std::string& sourcePort)
    : name_(uniqueClientName(base)), sinkPort_(sinkPort), sourcePort_(sourcePort)
{
    client_ = jack_client_open(name_.c_str(), jack_options_t(JackNoStartServer | JackUseExactName | JackServerName),
                               nullptr, testServer().c_str());
    if (!client_)
        return;
    shared_->sink = jack_port_register(client_, sinkPort_.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    shared_->source = jack_port_register(client_, sourcePort_.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &TestPeer::process, shared_);
    jack_on_info_shutdown(
        client_, [](jack_status_t, const char*, void* shared) { static_cast<Shared*>(shared)->serverGone = true; },
        shared_);
    if (!shared_->sink || !shared_->source || jack_activate(client_) != 0)
        goAway();
}

TestPeer::~TestPeer()
{
    goAway();
    if (!leftToLibjack_)
        delete shared_;
}

void TestPeer::goAway()
{
    // A client of a server that died is left to libjack: once another client of the process has
    // tried to open since (the service reconnecting), JACK2's libjack has let go of it, and
    // closing it crashes.
    if (client_ && shared_->serverGone)
        leftToLibjack_ = true;
    else if (client_)
        jack_client_close(client_);
    client_ = nullptr;
}

// The process thread: records what arrives, sends the waiting batch.
int TestPeer::process(jack_nframes_t nframes, void* arg)
{
    auto* self = static_cast<Shared*>(arg);

    void* in = jack_port_get_buffer(self->sink, nframes);
    const std::uint32_t count = jack_midi_get_event_count(in);
    std::size_t size = self->recorded.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0)
            continue;
        if (size + event.size > Shared::RecordCapacity) {
            self->recordOverflow = true;
            break;
        }
        std::memcpy(self->record.get() + size, event.buffer, event.size);
        size += event.size;
    }
    self->recorded.store(size, std::memory_order_release);
    if (count > 0) {
        ++self->cyclesWithInput;
        if (int(count) > self->mostEventsInOneCycle.load())
            self->mostEventsInOneCycle = int(count);
    }

    void* out = jack_port_get_buffer(self->source, nframes);
    jack_midi_clear_buffer(out);
    if (self->batchReady.load(std::memory_order_acquire)) {
        for (const auto& message : self->batch)
            jack_midi_event_write(out, 0, message.data(), message.size());
        self->batchReady.store(false, std::memory_order_release);
    }
    return 0;
}

std::vector<std::uint8_t> TestPeer::received() const
{
    const std::size_t size = shared_->recorded.load(std::memory_order_acquire);
    return std::vector<std::uint8_t>(shared_->record.get(), shared_->record.get() + size);
}

bool TestPeer::waitForBytes(std::size_t count, int timeoutMs) const
{
    return waitFor([&] { return shared_->recorded.load() >= count; }, std::chrono::milliseconds(timeoutMs));
}

bool TestPeer::send(std::vector<std::vector<std::uint8_t>> messages, int timeoutMs)
{
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    if (!client_ || !waitFor([&] { return !shared_->batchReady.load(); }, timeout))
        return false;
    shared_->batch = std::move(messages);
    shared_->batchReady.store(true, std::memory_order_release);
    return waitFor([&] { return !shared_->batchReady.load(std::memory_order_acquire); }, timeout);
}

bool TestPeer::connect(const std::string& from, const std::string& to)
{
    if (!client_)
        return false;
    const int result = jack_connect(client_, from.c_str(), to.c_str());
    if (result != 0 && result != EEXIST)
        return false;
    jack_port_t* source = jack_port_by_name(client_, from.c_str());
    return source && waitFor([&] { return jack_port_connected_to(source, to.c_str()) > 0; }, std::chrono::seconds(2));
}

bool TestPeer::disconnect(const std::string& from, const std::string& to)
{
    if (!client_ || jack_disconnect(client_, from.c_str(), to.c_str()) != 0)
        return false;
    jack_port_t* source = jack_port_by_name(client_, from.c_str());
    return source && waitFor([&] { return jack_port_connected_to(source, to.c_str()) <= 0; }, std::chrono::seconds(2));
}

std::vector<std::string> TestPeer::midiPorts(unsigned long flags) const
{
    std::vector<std::string> names;
    if (!client_)
        return names;
    if (const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (const char** p = ports; *p; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

std::vector<std::string> TestPeer::connectionsOf(const std::string& port) const
{
    std::vector<std::string> names;
    jack_port_t* found = client_ ? jack_port_by_name(client_, port.c_str()) : nullptr;
    if (!found)
        return names;
    if (const char** ports = jack_port_get_all_connections(client_, found)) {
        for (const char** p = ports; *p; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    std::sort(names.begin(), names.end());
    return names;
}
