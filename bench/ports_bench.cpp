// SPDX-License-Identifier: GPL-3.0-or-later
// Lists that follow the service: what one update of both port lists costs at 1,000 ports, what
// a burst of 500 announcements costs the event loop, and how often the program wakes while
// nothing changes. On the in-memory service, so that the figures are the program's own.

#include "Figure.h"
#include "MemoryMidi.h"
#include "main.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

std::vector<std::string> ports(const std::string& stem, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(stem + " " + std::to_string(i) + ":in " + std::to_string(128 + i) + ":0");
    return names;
}

// Runs the event loop for `ms`.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for `ms`, counting how often it woke up, apart from the wake-up that ends it.
int wakeUpsDuring(int ms)
{
    int wakeUps = 0;
    const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                          [&] { ++wakeUps; });
    runFor(ms);
    QObject::disconnect(counter);
    return wakeUps - 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    MemoryMidiService service(ports("Synth", 1000), ports("Keys", 1000));
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    TVantrelFm form(service, [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); });
    form.setErrorPresenter([](const QString& text) { std::printf("  error: %s\n", qPrintable(text)); });
    form.show();
    QApplication::processEvents();

    // One update: both lists read anew and shown, the choice kept.
    std::vector<double> ms;
    for (int round = 0; round < 30; ++round) {
        service.setOutputs(ports(round % 2 ? "Synth" : "Synth'", 1000));
        const auto start = std::chrono::steady_clock::now();
        form.followPorts();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    figure("ports: one update of both lists at 1,000 ports each, median", quantile(ms, 0.5), "ms", "<= 50 ms",
           quantile(ms, 0.5) <= 50);
    wakeUpsDuring(500); // the updates that the changes above announced

    // A burst of 500 announcements from the service's thread: the updates it gives, and the
    // longest the event loop waited meanwhile (a 10 ms timer that measures its own lateness).
    auto* outputs = form.findChild<QComboBox*>("comboMidiOutput");
    QElapsedTimer burstClock;
    std::vector<double> updatesAtMs;
    QObject::connect(outputs->model(), &QAbstractItemModel::rowsInserted,
                     [&] { updatesAtMs.push_back(burstClock.nsecsElapsed() / 1e6); });
    double worstLateMs = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worstLateMs = std::max(worstLateMs, tick.nsecsElapsed() / 1e6 - 10);
        tick.restart();
    });
    tick.start();
    probe.start();
    burstClock.start();
    std::thread burst([&] {
        for (int i = 1; i <= 500; ++i) {
            service.setOutputs(ports("Synth", 500 + i));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    runFor(1500);
    burst.join();
    probe.stop();
    double shortestGapMs = 1e9;
    for (std::size_t i = 1; i < updatesAtMs.size(); ++i)
        shortestGapMs = std::min(shortestGapMs, updatesAtMs[i] - updatesAtMs[i - 1]);
    note("ports: burst of 500 changes over about 0.6 s, list updates", double(updatesAtMs.size()), "");
    figure("ports: burst of 500 changes, shortest time between two updates", shortestGapMs, "ms", ">= 100 ms",
           shortestGapMs >= 100);
    figure("ports: burst of 500 changes, longest event-loop delay", worstLateMs, "ms", "< 50 ms", worstLateMs < 50);

    // Nothing changing.
    QCoreApplication::processEvents();
    const int idle = wakeUpsDuring(5000);
    figure("ports: wake-ups per second while nothing changes", idle / 5.0, "/s", "0", idle == 0);
    return 0;
}
