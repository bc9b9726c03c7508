// SPDX-License-Identifier: GPL-3.0-or-later
// The input path: messages injected on another thread, as a MIDI service's thread delivers
// them, queued by TMidiInput and drained by the Start watcher on the GUI thread.

#include "Figure.h"
#include "MemoryMidi.h"
#include "MidiIn.h"
#include "main.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
const std::string Port = "Sequencer";

// What a sequencer sends while it plays: notes, controllers, pitch bend, pressure and, now and
// then, a Start. Clock and active sensing are left out: the component drops them unqueued.
std::vector<std::vector<std::uint8_t>> playingMix()
{
    std::vector<std::vector<std::uint8_t>> mix;
    for (int i = 0; i < 64; ++i) {
        switch (i % 8) {
        case 0: case 2: mix.push_back({0x90, std::uint8_t(40 + i % 24), 100}); break;
        case 1: case 3: mix.push_back({0x80, std::uint8_t(40 + i % 24), 0}); break;
        case 4: mix.push_back({0xB0, 7, std::uint8_t(i)}); break;
        case 5: mix.push_back({0xE0, 0, std::uint8_t(64 + i % 8)}); break;
        case 6: mix.push_back({0xA0, std::uint8_t(40 + i % 24), 30}); break;
        default: mix.push_back({0xD0, std::uint8_t(i)}); break;
        }
    }
    mix[63] = {0xFA};
    return mix;
}

double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct RunResult {
    std::uint64_t offered = 0;
    std::uint64_t dropped = 0;
    int deepestQueue = 0;
    double seconds = 0;
    long rssMiddleKiB = 0;
    std::size_t startsAnswered = 0; // Init NRPN messages sent: one per Start the watcher took
};

// Injects `count` messages from a thread of its own at `perSecond` (0: flat out) while the GUI
// thread runs its event loop; returns once the watcher has taken everything still queued.
RunResult run(MemoryMidiService& service, TMidiInput& input, std::uint64_t count, double perSecond)
{
    const auto mix = playingMix();
    RunResult r;
    const std::uint64_t droppedBefore = input.droppedCount();
    QEventLoop loop; // the GUI thread waits for notifications as in the running program
    // The service's record of what was sent would grow with the run: empty it as it goes.
    QTimer trim;
    QObject::connect(&trim, &QTimer::timeout, [&] {
        r.startsAnswered += service.sent().size();
        service.clearSent();
    });
    trim.start(20);
    const auto start = Clock::now();
    std::thread producer([&] {
        for (std::uint64_t i = 0; i < count; ++i) {
            // Bursts of 64 with sleeps between, as a service thread waits for its device.
            if (perSecond > 0 && i % 64 == 0)
                std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(i / perSecond)));
            service.inject(Port, mix[i % mix.size()]);
            if (i % 1024 == 0)
                r.deepestQueue = std::max(r.deepestQueue, input.MessageCount());
            if (i == count / 2)
                r.rssMiddleKiB = statusKiB("VmRSS");
        }
        // Posted after the last notification, so it runs once that one has been handled.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    producer.join();
    QApplication::processEvents();
    r.startsAnswered += service.sent().size();
    service.clearSent();
    if (input.MessageCount() != 0)
        std::printf("the watcher left %d events\n", input.MessageCount());
    r.offered = count;
    r.dropped = input.droppedCount() - droppedBefore;
    return r;
}

void report(const std::string& name, const RunResult& r, bool paced)
{
    const std::uint64_t taken = r.offered - r.dropped;
    note(name + ": messages offered", double(r.offered), "msg");
    note(name + ": offered per second", r.offered / r.seconds, "msg/s");
    note(name + ": messages taken by the watcher", double(taken), "msg");
    if (paced) {
        figure(name + ": messages dropped (queue full)", double(r.dropped), "msg", "0", r.dropped == 0);
    } else {
        note(name + ": messages dropped (queue full)", double(r.dropped), "msg");
        figure(name + ": messages taken per second", taken / r.seconds, "msg/s", ">= 200000", taken / r.seconds >= 200000);
    }
    note(name + ": Starts answered with Init NRPN", double(r.startsAnswered), "msg");
    figure(name + ": deepest queue sampled", r.deepestQueue, "events", "<= 1024", r.deepestQueue <= 1024);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    const settings::Opener store = [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); };
    store()->setValue(settings::InputDevice, 1); // the first input port, after "None"

    MemoryMidiService service({"Synth A"}, {Port});
    TVantrelFm form(service, store);
    QStringList errors;
    form.setErrorPresenter([&](const QString& text) { errors << text; });
    form.show();
    QApplication::processEvents();
    TMidiInput& input = form.midiInput();
    if (!service.inputOpen(Port)) {
        std::printf("the window did not open the input port\n");
        return 1;
    }

    // Starts re-send the init message: the watcher ran for each one it took.
    const RunResult paced = run(service, input, 1000000, 200000);
    report("input: paced at 200000/s", paced, true);

    // Ten million flat out; the resident size must not grow with the count.
    const long rssBefore = statusKiB("VmRSS");
    const RunResult flat = run(service, input, 10000000, 0);
    const long rssAfter = statusKiB("VmRSS");
    report("input: flat out, 10 million", flat, false);
    note("input: resident memory before", rssBefore / 1024.0, "MiB");
    note("input: resident memory in the middle", flat.rssMiddleKiB / 1024.0, "MiB");
    figure("input: resident memory after", rssAfter / 1024.0, "MiB", "<= before + 1 MiB",
           rssAfter <= rssBefore + 1024);

    // One drain of a full queue, timed on the GUI thread, many times.
    const auto mix = playingMix();
    std::vector<double> micros, cpuMicros;
    for (int round = 0; round < 2000; ++round) {
        std::size_t filled = 0;
        for (std::size_t i = 0; filled < std::size_t(input.Capacity()); ++i)
            if (service.inject(Port, mix[i % mix.size()]))
                ++filled;
        if (input.MessageCount() != input.Capacity()) {
            std::printf("the queue did not fill: %d events\n", input.MessageCount());
            return 1;
        }
        const auto start = Clock::now();
        const double cpuStart = threadCpuMicros();
        form.MidiInputMidiInput();
        cpuMicros.push_back(threadCpuMicros() - cpuStart);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (input.MessageCount() != 0) {
            std::printf("the watcher left %d events\n", input.MessageCount());
            return 1;
        }
        QApplication::processEvents(); // the notification that is now pending finds nothing
        service.clearSent();
    }
    const double worst = *std::max_element(micros.begin(), micros.end());
    figure("input: drain of a full queue (1024), worst", worst / 1000, "ms", "<= 2 ms", worst <= 2000);
    note("input: drain of a full queue (1024), median", quantile(micros, 0.5) / 1000, "ms");
    // Far below the wall-clock worst, it says the worst drain waited for a CPU, not for work.
    note("input: drain of a full queue (1024), worst CPU time", *std::max_element(cpuMicros.begin(), cpuMicros.end()) / 1000, "ms");
    for (const QString& e : errors)
        std::printf("  error: %s\n", qPrintable(e));
    return errors.isEmpty() ? 0 : 1;
}
