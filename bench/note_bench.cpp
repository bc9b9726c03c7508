// SPDX-License-Identifier: GPL-3.0-or-later
// The test note's length as a synth's port on a private JACK server receives it: from the
// arrival of its Note On to that of its Note Off, against the length asked for. Run on the JACK
// server JACK_DEFAULT_SERVER names (bench.sh starts one).

#include "Figure.h"
#include "JackMidi.h"
#include "JackServer.h"
#include "SoundModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until the synth has received `bytes` bytes; when it had, or none on time.
std::optional<Clock::time_point> arrivalOf(const TestPeer& synth, std::size_t bytes)
{
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < giveUp) {
        QCoreApplication::processEvents();
        if (synth.received().size() >= bytes)
            return Clock::now();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<MidiService> jack;
    try {
        jack = openJackMidiService("VantrelBench");
    } catch (const MidiError& e) {
        std::printf("note (JACK): not measured: %s\n", e.what());
        return 0;
    }
    useTestServer(qEnvironmentVariable("JACK_DEFAULT_SERVER").toStdString());
    TestPeer synth("synth");
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    SoundModel model(*jack, [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); });
    const std::vector<std::string> ports = jack->outputPorts();
    model.openOutput(int(std::find(ports.begin(), ports.end(), synth.sinkName()) - ports.begin()));

    constexpr int Rounds = 20;
    constexpr auto Length = std::chrono::milliseconds(200);
    model.testNote().length = Length;
    std::vector<double> offByMs;
    for (int round = 0; round < Rounds; ++round) {
        const std::size_t before = synth.received().size();
        model.playNote(1);
        const std::optional<Clock::time_point> on = arrivalOf(synth, before + 3);
        const std::optional<Clock::time_point> off = arrivalOf(synth, before + 6);
        if (!on || !off) {
            std::printf("note (JACK): a note did not arrive whole\n");
            return 0;
        }
        offByMs.push_back(std::abs(std::chrono::duration<double, std::milli>(*off - *on - Length).count()));
    }
    const double median = quantile(offByMs, 0.5);
    note("note (JACK): Note Off after its length, worst of 20 (off by)", quantile(offByMs, 1.0), "ms");
    figure("note (JACK): Note Off after its length, median of 20 (off by)", median, "ms", "<= 5 ms", median <= 5);
    return 0;
}
