// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowSystem.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// The message handler is a plain function: its state lives here, for the one start there is.
std::mutex startMutex;
QStringList pluginMessages;
QByteArray programName;
QtMessageHandler previousHandler = nullptr;
int realStandardError = -1; // while standard error is held in `heldOutput`
std::FILE* heldOutput = nullptr;

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Standard error back where it was, with what was held for it, unless that is to be dropped.
void releaseStandardError(bool passOnHeld)
{
    if (realStandardError < 0)
        return;
    std::fflush(stderr);
    ::dup2(realStandardError, STDERR_FILENO);
    ::close(realStandardError);
    realStandardError = -1;
    if (passOnHeld) {
        std::rewind(heldOutput);
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, heldOutput)) > 0;)
            std::fwrite(buffer, 1, read, stderr);
    }
    std::fclose(heldOutput);
    heldOutput = nullptr;
}

void watchMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const std::lock_guard lock(startMutex);
    if (type != QtFatalMsg) {
        if (QByteArray(context.category).startsWith("qt.qpa")) {
            QString said = text.simplified();
            if (said.endsWith('.'))
                said.chop(1);
            pluginMessages << said;
        }
        previousHandler(type, context, text);
        return;
    }
    // What the window system's plugins said ("could not connect to display :999", "Could not
    // find the Qt platform plugin ..."); Qt's own fatal text, with its advice to reinstall, only
    // when they said nothing.
    const QString why = pluginMessages.isEmpty() ? text.simplified() : pluginMessages.join("; ");
    releaseStandardError(false);
    std::fprintf(stderr, "%s: the window cannot be opened: %s\n", programName.constData(), why.toLocal8Bit().constData());
    std::fflush(stderr);
    // Half-built as the application object is, nothing of it may run any more.
    std::_Exit(1);
}

} // namespace

bool desktopNamed()
{
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

WindowSystemStart::WindowSystemStart(const QString& program)
{
    const std::lock_guard lock(startMutex);
    programName = program.toLocal8Bit();
    // Held too: libraries below Qt (libwayland) write to standard error directly.
    std::fflush(stderr);
    heldOutput = std::tmpfile();
    if (heldOutput) {
        realStandardError = ::dup(STDERR_FILENO);
        if (realStandardError < 0 || ::dup2(::fileno(heldOutput), STDERR_FILENO) < 0)
            releaseStandardError(false);
    }
    previousHandler = qInstallMessageHandler(watchMessage);
}

WindowSystemStart::~WindowSystemStart()
{
    qInstallMessageHandler(previousHandler);
    const std::lock_guard lock(startMutex);
    releaseStandardError(true);
    pluginMessages.clear();
}

void endWithin(std::chrono::seconds bound, int status)
{
    std::thread([bound, status] {
        std::this_thread::sleep_for(bound);
        std::_Exit(status); // nothing flushed: the hung thread may hold the locks
    }).detach();
}
