// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reaching the window system. Qt ends a program that cannot reach one with abort() and a core
// dump, after a page of advice about reinstalling it; Vantrel says in one line what failed and
// exits with status 1.

#include <QString>

#include <chrono>

// Whether the environment names a desktop to open the window on: a non-empty DISPLAY or
// WAYLAND_DISPLAY, or QT_QPA_PLATFORM.
bool desktopNamed();

// While it lives, Qt's fatal message ends the program that way: one line on standard error, after
// `program`'s name, made of what the window system's plugins said, then exit status 1. Qt's other
// messages meanwhile are held, and passed on as usual when it goes. It stands around the
// QApplication's construction alone: a fatal message later is a fault, which aborts as before.
class WindowSystemStart {
public:
    explicit WindowSystemStart(const QString& program);
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;
};

// Leaving the window system. Qt 6.4's Wayland client can hang for good while it disconnects, its
// event thread waiting in libwayland for a read that the window's thread prepared and will not
// finish. By then the program's own work is done, so from this call on, a process still there
// after `bound` ends with `status` as it would have.
void endWithin(std::chrono::seconds bound, int status);
