// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into a program with LD_PRELOAD: once the program's first window has run its show
// event, prints the time since the launcher's timestamp (VANTREL_BENCH_LAUNCHED_NS, on
// CLOCK_MONOTONIC), the peak resident size so far and its anonymous part (heap and stacks, as
// against the pages of shared libraries and fonts), then quits the program. The program
// itself is the one users run, unchanged.

#include "Figure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <ctime>

namespace {

long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

class FirstShow final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (done_ || event->type() != QEvent::Show || !watched->isWidgetType()
            || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        // Let the window handle its show event first, then take the figures.
        done_ = true;
        QCoreApplication::sendEvent(watched, event);
        const long long elapsed = monotonicNs() - std::atoll(qgetenv("VANTREL_BENCH_LAUNCHED_NS").constData());
        std::printf("shown %lld ns, peak %ld KiB, anonymous %ld KiB\n", elapsed, statusKiB("VmHWM"),
                    statusKiB("RssAnon"));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    bool done_ = false;
};

void installProbe()
{
    qApp->installEventFilter(new FirstShow);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
