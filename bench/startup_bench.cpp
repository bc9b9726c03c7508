// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of Vantrel beside two anchors: a bare Qt window of the same size, and a window with
// the same controls, texts and icon but none of the program behind them. Each is started as its
// own process several times, alternated, with the probe preloaded; prints the medians and the
// ratios beside their targets.
//   startup_bench LABEL VANTREL BARE-WINDOW SAME-CONTROLS-WINDOW PROBE [RUNS]
// RUNS (36 unless given: each order of the three programs six times) rounds: single starts vary
// by a few per cent from one to the next, more in an emulated machine.
// The MIDI service is whatever VANTREL_MIDI and the machine give Vantrel; JACK is reported and
// not targeted, since every JACK client maps the server's shared memory.

#include "Figure.h"
#include "MidiService.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <numeric>

extern char** environ;

namespace {

struct Start {
    double ms = -1;
    double peakMiB = -1;
    double anonymousMiB = -1;
};

// Runs `program` once with the probe preloaded and reads what the probe printed.
Start startOnce(const std::string& program, const std::string& probe)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    setenv("VANTREL_BENCH_LAUNCHED_NS", std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec).c_str(), 1);
    setenv("LD_PRELOAD", probe.c_str(), 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    unsetenv("LD_PRELOAD");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(out[0]);
    if (failed)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);

    Start s;
    long long ns = 0;
    long kib = 0, anonymousKib = 0;
    const auto at = text.find("shown ");
    if (at != std::string::npos
        && std::sscanf(text.c_str() + at, "shown %lld ns, peak %ld KiB, anonymous %ld KiB", &ns, &kib, &anonymousKib) == 3)
        s = {ns / 1e6, kib / 1024.0, anonymousKib / 1024.0};
    return s;
}

struct Samples {
    std::string name;
    std::string program;
    std::vector<double> ms, peakMiB, anonymousMiB;
};

// The service Vantrel gets here: the same call in the same environment.
std::string serviceHere()
{
    const int savedStderr = dup(STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    const std::string service = openSystemMidiService("VantrelBench")->name();
    dup2(savedStderr, STDERR_FILENO);
    close(devNull);
    close(savedStderr);
    return service;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc == 7 ? std::atoi(argv[6]) : 36;
    if ((argc != 6 && argc != 7) || runs < 1) {
        std::fprintf(stderr, "usage: startup_bench LABEL VANTREL BARE-WINDOW SAME-CONTROLS-WINDOW PROBE [RUNS]\n");
        return 2;
    }
    const std::string service = serviceHere();
    const std::string prefix = "start-up (" + std::string(argv[1]) + ", " + service + "): ";
    const std::string probe = argv[5];
    std::vector<Samples> programs = {{"Vantrel", argv[2], {}, {}, {}},
                                     {"bare window", argv[3], {}, {}, {}},
                                     {"same-controls window", argv[4], {}, {}, {}}};

    for (const Samples& p : programs) // warms the page cache for each
        startOnce(p.program, probe);
    // Every order of the programs in turn, so that whatever else the machine does falls on all
    // alike: each comes first, between and last, and right after each of the others, as often.
    std::vector<std::size_t> order(programs.size());
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < runs; ++i, std::next_permutation(order.begin(), order.end())) {
        for (std::size_t k : order) {
            Samples& p = programs[k];
            const Start s = startOnce(p.program, probe);
            if (s.ms < 0) {
                std::printf("%s%s did not report; is the platform plugin there?\n", prefix.c_str(), p.name.c_str());
                return 1;
            }
            p.ms.push_back(s.ms);
            p.peakMiB.push_back(s.peakMiB);
            p.anonymousMiB.push_back(s.anonymousMiB);
        }
    }

    const double vt = quantile(programs[0].ms, 0.5), vm = quantile(programs[0].peakMiB, 0.5);
    const double bt = quantile(programs[1].ms, 0.5), bm = quantile(programs[1].peakMiB, 0.5);
    const double st = quantile(programs[2].ms, 0.5), sm = quantile(programs[2].peakMiB, 0.5);
    const bool targeted = service != "JACK";
    // Without a service Vantrel has nothing to load beside the window: it keeps close to it.
    // A service brings its library (libasound) and its client.
    const bool serviceless = service == "none";
    const auto ratio = [&](const std::string& what, double value, double limit) {
        char target[32];
        std::snprintf(target, sizeof target, "<= %.2f x", limit);
        if (targeted)
            figure(prefix + what, value, "x", target, value <= limit);
        else
            note(prefix + what + " (JACK: not targeted)", value, "x");
    };
    note(prefix + "median of " + std::to_string(runs) + " alternated runs; Vantrel, time to shown", vt, "ms");
    note(prefix + "same-controls window, time to shown", st, "ms");
    note(prefix + "bare window, time to shown", bt, "ms");
    ratio("Vantrel time / same-controls window", vt / st, serviceless ? 1.05 : 1.1);
    note(prefix + "Vantrel time / bare window", vt / bt, "x");
    note(prefix + "Vantrel, peak resident", vm, "MiB");
    note(prefix + "same-controls window, peak resident", sm, "MiB");
    note(prefix + "bare window, peak resident", bm, "MiB");
    ratio("Vantrel memory / same-controls window", vm / sm, serviceless ? 1.02 : 1.1);
    ratio("Vantrel memory / bare window", vm / bm, 1.3);
    note(prefix + "Vantrel, anonymous part when shown", quantile(programs[0].anonymousMiB, 0.5), "MiB");
    note(prefix + "same-controls window, anonymous part", quantile(programs[2].anonymousMiB, 0.5), "MiB");
    note(prefix + "bare window, anonymous part", quantile(programs[1].anonymousMiB, 0.5), "MiB");
    return 0;
}
