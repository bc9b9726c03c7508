// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Brings the MIDI service's news of ports to the GUI thread: each announcement posts at most one
// queued event, and the first one since the last update starts a single-shot timer, so that a
// burst of changes gives one update per interval and nothing runs while nothing changes.

#include "MidiService.h"

#include <QObject>
#include <QTimer>

#include <atomic>

class PortChangeNotifier final : public QObject, private PortListener {
    Q_OBJECT
public:
    static constexpr int CoalescingMs = 100;

    // Listens to `service` until destroyed.
    explicit PortChangeNotifier(MidiService& service, QObject* parent = nullptr);
    ~PortChangeNotifier() override;

signals:
    // On the GUI thread, at most once per CoalescingMs, after the service's ports changed.
    void changed();

    // From the service's thread to the GUI thread, through a queued connection.
    void announced(QPrivateSignal);

private:
    void portsChanged() override; // the service's thread
    void startTimer();

    MidiService& service_;
    std::atomic<bool> posted_{false};
    QTimer timer_;
};
