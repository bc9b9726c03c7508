// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a burst of port changes costs the window, whichever service makes them: the list updates
// it gives and the longest the event loop waited meanwhile.

#include "Figure.h"
#include "main.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

// Runs the event loop for `ms`.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct BurstCost {
    struct Update {
        double atMs;    // since the burst began
        int outputs;    // ports in Out after it
    };
    std::vector<Update> updates;
    double burstMs = 0; // how long the burst itself took
    double worstLateMs = 0;

    // The most updates that fell within any 100 ms.
    int mostUpdatesIn100Ms() const
    {
        int most = 0;
        for (std::size_t first = 0, last = 0; last < updates.size(); ++last) {
            while (updates[last].atMs - updates[first].atMs >= 100)
                ++first;
            most = std::max(most, static_cast<int>(last - first + 1));
        }
        return most;
    }
};

// Runs `burst` on a thread of its own while the event loop of the shown `form` runs for `ms`.
// An update is what changed Out's items in one turn of the event loop (the window inserts and
// removes only the items that changed, one by one), taken once that turn is over; the event
// loop's delay is the lateness of a 10 ms timer.
inline BurstCost measureBurst(TVantrelFm& form, const std::function<void()>& burst, int ms)
{
    auto* outputs = form.findChild<QComboBox*>("comboMidiOutput");
    BurstCost cost;
    QElapsedTimer clock;
    bool updating = false;
    QObject turns; // a turn's end still waited for once this returns is not taken
    const auto changed = [&] {
        if (std::exchange(updating, true))
            return;
        QTimer::singleShot(0, &turns, [&] {
            updating = false;
            cost.updates.push_back({clock.nsecsElapsed() / 1e6, outputs->count()});
        });
    };
    const auto inserted = QObject::connect(outputs->model(), &QAbstractItemModel::rowsInserted, changed);
    const auto removed = QObject::connect(outputs->model(), &QAbstractItemModel::rowsRemoved, changed);
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        cost.worstLateMs = std::max(cost.worstLateMs, tick.nsecsElapsed() / 1e6 - 10);
        tick.restart();
    });
    tick.start();
    probe.start();
    clock.start();
    std::atomic<double> burstMs{0};
    std::thread changes([&] {
        burst();
        burstMs = clock.nsecsElapsed() / 1e6;
    });
    runFor(ms);
    changes.join();
    probe.stop();
    QObject::disconnect(inserted);
    QObject::disconnect(removed);
    cost.burstMs = burstMs;
    return cost;
}

// The figures of a burst, each named after `what`.
inline void printBurst(const std::string& what, const BurstCost& cost)
{
    note(what + ": the burst took", cost.burstMs, "ms");
    note(what + ": list updates", double(cost.updates.size()), "");
    const int most = cost.mostUpdatesIn100Ms();
    figure(what + ": most list updates within 100 ms", most, "", "<= 1", most <= 1);
    figure(what + ": longest event-loop delay", cost.worstLateMs, "ms", "< 50 ms", cost.worstLateMs < 50);
}
