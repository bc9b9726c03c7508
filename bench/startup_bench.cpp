// Start-up of Vantrel beside a bare Qt window: each started as its own process several times
// with the probe preloaded; prints the medians and their ratios.
//   startup_bench PLATFORM-LABEL VANTREL BARE-WINDOW PROBE

#include "Figure.h"
#include "MidiService.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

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
    // The MIDI libraries report every service they could not reach; that is expected here.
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: startup_bench PLATFORM-LABEL VANTREL BARE-WINDOW PROBE\n");
        return 2;
    }
    const std::string label = argv[1];
    const int runs = 15;

    // The same call as Vantrel's own start, in the same environment: the service it gets.
    const int savedStderr = dup(STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    const std::string service = openSystemMidiService("VantrelBench")->name();
    dup2(savedStderr, STDERR_FILENO);
    close(devNull);
    close(savedStderr);
    std::printf("start-up (%s): MIDI service Vantrel opens here: %s%s\n", label.c_str(), service.c_str(),
                service == "none" ? " (neither an ALSA sequencer nor a JACK server: the unavailable service)" : "");

    std::vector<double> vantrelMs, bareMs, vantrelMiB, bareMiB, vantrelAnonMiB, bareAnonMiB;
    startOnce(argv[2], argv[4]); // warms the page cache for both
    startOnce(argv[3], argv[4]);
    for (int i = 0; i < runs; ++i) {
        // Alternating, so that whatever else the machine does falls on both alike.
        const Start v = startOnce(argv[2], argv[4]);
        const Start b = startOnce(argv[3], argv[4]);
        if (v.ms < 0 || b.ms < 0) {
            std::printf("start-up (%s): a run did not report; is the platform plugin there?\n", label.c_str());
            return 1;
        }
        vantrelMs.push_back(v.ms);
        bareMs.push_back(b.ms);
        vantrelMiB.push_back(v.peakMiB);
        bareMiB.push_back(b.peakMiB);
        vantrelAnonMiB.push_back(v.anonymousMiB);
        bareAnonMiB.push_back(b.anonymousMiB);
    }
    const double vt = quantile(vantrelMs, 0.5), bt = quantile(bareMs, 0.5);
    const double vm = quantile(vantrelMiB, 0.5), bm = quantile(bareMiB, 0.5);
    const std::string prefix = "start-up (" + label + "): ";
    note(prefix + "bare window, time to shown (median of " + std::to_string(runs) + ")", bt, "ms");
    figure(prefix + "Vantrel, time to shown", vt, "ms", "<= 1.5 x bare", vt <= 1.5 * bt);
    note(prefix + "Vantrel time / bare window time", vt / bt, "x");
    note(prefix + "bare window, peak resident", bm, "MiB");
    figure(prefix + "Vantrel, peak resident", vm, "MiB", "<= 1.3 x bare", vm <= 1.3 * bm);
    note(prefix + "Vantrel memory / bare window memory", vm / bm, "x");
    note(prefix + "bare window, anonymous part when shown", quantile(bareAnonMiB, 0.5), "MiB");
    note(prefix + "Vantrel, anonymous part when shown", quantile(vantrelAnonMiB, 0.5), "MiB");
    return 0;
}
