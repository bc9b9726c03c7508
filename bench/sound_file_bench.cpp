// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a sound file of a whole sound (16 channels x 27 parameters, 432 values with their
// labels, as Vantrel writes it) from its text, and writing that text.

#include "Figure.h"
#include "FullSound.h"
#include "SoundFile.h"

#include <chrono>

namespace {

constexpr int Rounds = 2000;
constexpr double TargetMicros = 1000;

template <class Work>
std::vector<double> timeRounds(Work&& work)
{
    std::vector<double> micros;
    micros.reserve(Rounds);
    for (int i = 0; i < Rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return micros;
}

void report(const std::string& what, std::vector<double> micros)
{
    const double median = quantile(micros, 0.5);
    const double p99 = quantile(micros, 0.99);
    figure("sound file: " + what + " median", median, "us", "< 1000 us", median < TargetMicros);
    figure("sound file: " + what + " 99th percentile", p99, "us", "< 1000 us", p99 < TargetMicros);
}

} // namespace

int main()
{
    const sound::KeptSound sound = fullSound();
    const std::string text = sound::soundFileText(sound);
    note("sound file: a whole sound's text (432 values)", double(text.size()) / 1024, "KiB");

    int failures = 0;
    report("reading 432 values", timeRounds([&] {
               sound::KeptSound read;
               sound::SoundFileFault fault;
               if (!sound::parseSoundFile(text, read, fault) || read != sound)
                   ++failures;
           }));
    std::size_t written = 0;
    report("writing 432 values", timeRounds([&] { written += sound::soundFileText(sound).size(); }));
    if (failures > 0 || written != text.size() * Rounds) {
        std::printf("  the text did not read back as the sound: the figures do not count\n");
        return 1;
    }
    return 0;
}
