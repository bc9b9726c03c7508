// SPDX-License-Identifier: GPL-3.0-or-later
// `vantrel --set` on a running JACK server, from its start to its exit, against a bare JACK client
// (bare_jack_send) that sends the same bytes to the same synth and closes. Run under the JACK
// server that JACK_DEFAULT_SERVER names (bench.sh starts a private one).
//   command_line_bench VANTREL BARE_JACK_SEND

#include "Figure.h"
#include "JackServer.h"
#include "KeptSound.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

extern char** environ;

namespace {

constexpr int Rounds = 20;
constexpr double TargetRatio = 2.0;

// Runs the program to its end; its time in milliseconds, or a negative one when it failed.
double timedRun(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    if (argc != 3 || !server) {
        std::fprintf(stderr, "usage: JACK_DEFAULT_SERVER=NAME command_line_bench VANTREL BARE_JACK_SEND\n");
        return 2;
    }
    useTestServer(server);
    TestPeer synth("bench-synth");
    if (!synth.isOpen()) {
        std::fprintf(stderr, "command line: the synth's JACK client did not open\n");
        return 1;
    }

    sound::KeptSound sound;
    sound.keep(1, 21, 64);
    std::vector<std::string> bare{argv[2], synth.sinkName()};
    std::size_t bytesPerRun = 0;
    for (const ShortMessage& m : sound::givingBack(sound, nrpn::AllChannels)) {
        for (unsigned byte : {m.status, m.data1, m.data2}) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", byte);
            bare.push_back(hex);
        }
        bytesPerRun += 3;
    }
    const std::vector<std::string> vantrel{argv[1], "--midi", "jack", "--set", "1:21=64", "--port", synth.sinkName()};

    std::vector<double> vantrelMs, bareMs;
    int failures = 0;
    for (int round = 0; round < Rounds; ++round) {
        // In turn, so that a slower moment of the machine falls on both.
        for (bool first : {round % 2 == 0, round % 2 != 0}) {
            const std::size_t before = synth.received().size();
            const double ms = timedRun(first ? vantrel : bare);
            // Everything has arrived by the time either has exited.
            if (ms < 0 || synth.received().size() != before + bytesPerRun) {
                std::printf("command line (JACK): %s %s, %zu of %zu bytes arrived\n", first ? "vantrel" : "the bare client",
                            ms < 0 ? "failed" : "exited", synth.received().size() - before, bytesPerRun);
                ++failures;
            }
            else
                (first ? vantrelMs : bareMs).push_back(ms);
        }
    }
    if (failures > 0 || vantrelMs.empty() || bareMs.empty()) {
        std::printf("command line (JACK): %d of %d runs failed or did not deliver every byte\n", failures, 2 * Rounds);
        return 1;
    }
    const double vantrelMedian = quantile(vantrelMs, 0.5);
    const double bareMedian = quantile(bareMs, 0.5);
    note("command line (JACK): vantrel --set, start to exit, median", vantrelMedian, "ms");
    note("command line (JACK): bare JACK client, same bytes, median", bareMedian, "ms");
    figure("command line (JACK): vantrel --set / bare client", vantrelMedian / bareMedian, "x",
           "<= 2 x", vantrelMedian / bareMedian <= TargetRatio);
    return 0;
}
