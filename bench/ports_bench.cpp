// SPDX-License-Identifier: GPL-3.0-or-later
// Lists that follow the service: what one update of both port lists costs at 1,000 ports, what
// a burst of 500 announcements costs the event loop, and how often the program wakes while
// nothing changes. On the in-memory service, so that the figures are the program's own.

#include "MemoryMidi.h"
#include "PortBurst.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTemporaryDir>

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

    // A burst of 500 announcements from the service's thread.
    const BurstCost burst = measureBurst(
        form,
        [&] {
            for (int i = 1; i <= 500; ++i) {
                service.setOutputs(ports("Synth", 500 + i));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        1500);
    printBurst("ports: 500 changes in 0.6 s", burst);

    // Nothing changing.
    QCoreApplication::processEvents();
    const int idle = wakeUpsDuring(5000);
    figure("ports: wake-ups per second while nothing changes", idle / 5.0, "/s", "0", idle == 0);
    return 0;
}
