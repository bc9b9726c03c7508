// SPDX-License-Identifier: GPL-3.0-or-later
// The send path: one slider movement through TVantrelFm::trckValue1Change, on the in-memory
// MIDI service and, when a JACK server can be started, on JACK; in memory also with the sound
// page open beside it and repainted 60 times a second, as while its pictures follow a drag.

#include "Figure.h"
#include "JackMidi.h"
#include "MemoryMidi.h"
#include "SoundPage.h"
#include "main.h"

#include <QApplication>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

constexpr double CableMicroseconds = 9 * 10 / 31250.0 * 1e6; // nine bytes of ten bits at 31,250 baud

// Times `movements` slider movements one by one; `between` runs every `every` movements,
// outside the timed part.
template <class Between>
std::vector<double> timeMovements(QSlider* slider, int movements, int every, Between&& between)
{
    std::vector<double> micros;
    micros.reserve(movements);
    const int span = slider->maximum() - slider->minimum() + 1;
    for (int i = 0; i < movements; ++i) {
        // Each position differs from the last, so every setValue is a movement.
        const int position = slider->minimum() + (slider->value() - slider->minimum() + 1) % span;
        const auto start = std::chrono::steady_clock::now();
        slider->setValue(position);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        if ((i + 1) % every == 0)
            between();
    }
    return micros;
}

void report(const char* service, std::vector<double> micros, double targetMicros, int errors)
{
    const std::string prefix = std::string("send (") + service + "): slider movement";
    const double median = quantile(micros, 0.5);
    const double p99 = quantile(micros, 0.99);
    const std::string target = "<= " + std::to_string(int(targetMicros)) + " us";
    figure(prefix + " median", median, "us", target, median <= targetMicros && errors == 0);
    figure(prefix + " 99th percentile", p99, "us", target, p99 <= targetMicros && errors == 0);
    note(std::string("send (") + service + "): median, share of 2.88 ms on the cable", 100 * median / CableMicroseconds, "%");
    if (errors)
        std::printf("  %d movements raised an error (see above): the figures do not count\n", errors);
}

// Shows the window on `service` and times slider movements on the output it picks. `pause`
// runs every `every` movements, outside the timed part.
template <class Pause>
void measure(MidiService& service, const char* label, double targetMicros, int movements, int every, Pause&& pause)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    TVantrelFm form(service, [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); });
    QStringList errors;
    form.setErrorPresenter([&](const QString& text) { errors << text; });
    form.show();
    QApplication::processEvents();
    auto* slider = form.findChild<QSlider*>("trckValue1");
    const auto between = [&] {
        pause();
        QApplication::processEvents(); // lets the label repaint, as between real movements
    };
    timeMovements(slider, 2 * every, every, between); // warm-up
    const std::vector<double> micros = timeMovements(slider, movements, every, between);
    for (const QString& e : errors.mid(0, 3))
        std::printf("  error: %s\n", qPrintable(e));
    report(label, micros, targetMicros, errors.size());
}

// The same movements with the sound page beside the window and without it, by turns in one
// window, so that both meet the program in the same state: the page shown and repainted 60 times
// a second, then closed. Prints the medians' ratio.
template <class Pause>
void measureBesidePage(MidiService& service, int movements, int every, Pause&& pause)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    TVantrelFm form(service, [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); });
    form.setErrorPresenter([](const QString&) {});
    form.show();
    form.openSoundPage();
    QTimer repaints;
    QObject::connect(&repaints, &QTimer::timeout, form.soundPage(), [&] { form.soundPage()->update(); });
    repaints.start(16);
    auto* slider = form.findChild<QSlider*>("trckValue1");
    const auto between = [&] {
        pause();
        QApplication::processEvents();
    };
    timeMovements(slider, 2 * every, every, between); // warm-up
    std::vector<double> open, closed;
    constexpr int Turns = 10;
    for (int turn = 0; turn < Turns; ++turn) {
        form.soundPage()->show();
        QApplication::processEvents();
        const std::vector<double> withPage = timeMovements(slider, movements / Turns, every, between);
        open.insert(open.end(), withPage.begin(), withPage.end());
        form.soundPage()->close();
        QApplication::processEvents();
        const std::vector<double> without = timeMovements(slider, movements / Turns, every, between);
        closed.insert(closed.end(), without.begin(), without.end());
    }
    const double besidePage = quantile(open, 0.5), alone = quantile(closed, 0.5);
    note("send (memory, sound page open): slider movement median", besidePage, "us");
    note("send (memory, the same window, page closed): slider movement median", alone, "us");
    figure("send (memory): slider movement with the sound page open / without", besidePage / alone, "x", "<= 1.1 x",
           besidePage / alone <= 1.1);
}

} // namespace

// With --jack, on the JACK server JACK_DEFAULT_SERVER names; otherwise in memory.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--jack") {
        std::unique_ptr<MidiService> jack;
        try {
            jack = openJackMidiService("VantrelBench");
        } catch (const MidiError& e) {
            std::printf("send (JACK): not measured: %s\n", e.what());
            return 0;
        }
        // The program's own port (no other ports here) takes about 40 messages a cycle, 375
        // cycles a second: pausing keeps its buffer from filling.
        measure(*jack, "JACK", 50, 20000, 100, [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
        return 0;
    }
    MemoryMidiService service({"Synth A"}, {"Sequencer"});
    constexpr int movements = 100000, every = 1000;
    std::size_t recorded = 0;
    const auto clear = [&] {
        recorded += service.sent().size();
        service.clearSent();
    };
    measure(service, "memory", 10, movements, every, clear);
    // Each movement, the warm-up's included, sends a whole group of three messages.
    if (recorded != 3u * (movements + 2 * every))
        std::printf("  error: the service recorded %zu messages for %d movements\n", recorded, movements + 2 * every);
    measureBesidePage(service, movements, every, clear);
    return 0;
}
