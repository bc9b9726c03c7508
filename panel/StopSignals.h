// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal) stop the program as a
// close of its windows does, so that a test note is ended and the sound and the choices are
// saved: the handler only writes to a pipe, whose notifier runs `stop` on the GUI thread. A
// second signal of the same kind ends the program at once, as if none were handled.

#include <QObject>

#include <functional>

class QSocketNotifier;

class StopSignals final : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(std::function<void()> stop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    std::function<void()> stop_;
    QSocketNotifier* notifier_;
};
