// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortChangeNotifier.h"

PortChangeNotifier::PortChangeNotifier(MidiService& service, QObject* parent) : QObject(parent), service_(service)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    timer_.setInterval(CoalescingMs);
    connect(&timer_, &QTimer::timeout, this, &PortChangeNotifier::changed);
    connect(this, &PortChangeNotifier::announced, this, &PortChangeNotifier::startTimer, Qt::QueuedConnection);
    service_.setPortListener(this);
}

PortChangeNotifier::~PortChangeNotifier()
{
    service_.setPortListener(nullptr);
}

// The service's thread: one posted event however many announcements come before it is handled.
void PortChangeNotifier::portsChanged()
{
    if (!posted_.exchange(true))
        emit announced(QPrivateSignal());
}

// The GUI thread. A running timer already covers this change: the update reads the lists anew.
void PortChangeNotifier::startTimer()
{
    posted_ = false;
    if (!timer_.isActive())
        timer_.start();
}
