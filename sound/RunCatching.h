// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Nothing thrown leaves a slot: what a handler raises is told as text where the user sees it.

#include <QString>

#include <exception>

// Runs `run`; what it raises is handed to `report` as its text. False when it raised.
template <class Run, class Report>
bool runCatching(const Run& run, const Report& report)
{
    try {
        run();
        return true;
    } catch (const std::exception& e) {
        report(QString::fromStdString(e.what()));
        return false;
    }
}
