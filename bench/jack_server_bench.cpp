// SPDX-License-Identifier: GPL-3.0-or-later
// How often the JACK service wakes up on its own: while its server runs and nothing happens
// (target 0: the service's threads sleep until something needs them), and while the server is
// gone (target at most 1 per second: the one attempt to open the client again). On a private
// server of the benchmark's own, which it stops half-way.

#include "Figure.h"
#include "JackMidi.h"
#include "JackServer.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace {

constexpr auto Measured = std::chrono::seconds(5);

std::string readText(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Voluntary context switches, each a wake-up after the thread slept, per thread name; the
// benchmark's own thread left out.
std::map<std::string, long> wakeUpsByThread()
{
    std::map<std::string, long> counts;
    const std::string self = std::to_string(getpid());
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return counts;
    for (const dirent* task; (task = readdir(tasks));) {
        const std::string id = task->d_name;
        if (id == "." || id == ".." || id == self)
            continue;
        const std::string name = readText("/proc/self/task/" + id + "/comm");
        const std::string status = readText("/proc/self/task/" + id + "/status");
        const std::size_t at = status.find("\nvoluntary_ctxt_switches:");
        if (at != std::string::npos)
            counts[name.substr(0, name.find('\n'))] += std::atol(status.c_str() + at + 25);
    }
    closedir(tasks);
    return counts;
}

// Voluntary context switches of the whole process, threads that have ended included, less the
// calling thread's own.
long processWakeUps()
{
    rusage process{};
    rusage self{};
    getrusage(RUSAGE_SELF, &process);
    getrusage(RUSAGE_THREAD, &self);
    return process.ru_nvcsw - self.ru_nvcsw;
}

struct Rates {
    double service = 0; // threads named vantrel-*
    double libjack = 0; // the other threads
    double process = 0; // everything, ended threads included
};

Rates measure()
{
    const auto before = wakeUpsByThread();
    const long processBefore = processWakeUps();
    std::this_thread::sleep_for(Measured);
    const long processAfter = processWakeUps();
    const auto after = wakeUpsByThread();
    const double seconds = std::chrono::duration<double>(Measured).count();
    Rates rates;
    for (const auto& [name, count] : after) {
        const auto was = before.find(name);
        const double perSecond = (count - (was == before.end() ? 0 : was->second)) / seconds;
        (name.rfind("vantrel-", 0) == 0 ? rates.service : rates.libjack) += perSecond;
    }
    rates.process = (processAfter - processBefore) / seconds;
    return rates;
}

} // namespace

int main()
{
    JackServer server;
    std::string why;
    if (!server.start(&why)) {
        std::printf("JACK service wake-ups: not measured: %s\n", why.c_str());
        return 0;
    }
    std::unique_ptr<MidiService> service = openJackMidiService(uniqueClientName("Vantrel"), server.name());
    const std::unique_ptr<MidiOutputLink> output = service->openDefaultOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the opening's own wake-ups are over

    const Rates running = measure();
    figure("JACK service, server running idle: service's wake-ups per second", running.service, "/s", "0",
           running.service == 0);
    note("  libjack's threads meanwhile (process cycles, by the server)", running.libjack, "/s");

    server.stop();
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the dead client is closed by then
    const Rates gone = measure();
    figure("JACK service, server gone: wake-ups per second, whole process", gone.process, "/s", "<= 1",
           gone.process <= 1.0);
    note("  of which the service's threads", gone.service, "/s");
    return 0;
}
