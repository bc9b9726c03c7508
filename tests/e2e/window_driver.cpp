// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into the built program with LD_PRELOAD, it plays one story on the real window, under the
// platform the program runs on, prints "PASS: <story>" or "FAIL: <story>: <why>" and then asks
// the window to close as a compositor's close request does (Qt's Wayland plugin closes the
// QWindow). The program itself is the one users run, unchanged.
//   VANTREL_STORY  close | about | focus
// Where the X server takes input from outside (XTest, through xdotool), clicks and keys go the
// whole way through the server and the window manager, and the window manager's stacking order is
// read back. A Wayland compositor takes no input from other clients and tells none of them how it
// stacks windows; its headless backend has no keyboard, so it activates no window. There the
// clicks and keys are handed to the window as the platform plugin hands them, the activation a
// keyboard would bring is set inside the program, and what keeps the box on top is the relation
// the compositor stacks by: the box's parent, which Qt gives it from the transient parent. Sway
// keeps no dialog over its parent, but its IPC tells which window has the focus: that is read back.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == "xcb";
}

// The story's verdict: the first failure is kept.
struct Verdict {
    QString failure;
    void check(bool ok, const QString& what)
    {
        if (!ok && failure.isEmpty())
            failure = what;
    }
};

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

void click(QWidget* window, QPoint at)
{
    if (onX11()) {
        const QPoint global = window->mapToGlobal(at);
        xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()), "click", "1"});
    } else {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    }
}

void press(QWidget* window, Qt::Key key, const char* name)
{
    if (onX11())
        xdotool({"key", name});
    else
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
}

// Waits for `condition` while the program runs on, up to 20 s.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

// The top-level X windows from the bottom up, as the window manager stacks them.
QStringList x11Stacking()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    xprop.waitForFinished();
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    QStringList ids;
    for (const QString& id : line.section('#', 1).split(',', Qt::SkipEmptyParts))
        ids << QString::number(id.trimmed().toULong(nullptr, 16));
    return ids;
}

QString x11TransientFor(QWidget* window)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->winId()), "WM_TRANSIENT_FOR"});
    xprop.waitForFinished();
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    return QString::number(line.section('#', 1).trimmed().toULong(nullptr, 16));
}

// The title of the window that sway's IPC names as focused.
QString swayFocusedTitle()
{
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-r", "-t", "get_tree"});
    swaymsg.waitForFinished();
    const std::function<QString(const QJsonObject&)> focusedIn = [&](const QJsonObject& node) {
        if (node["focused"].toBool())
            return node["name"].toString();
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node[children].toArray())
                if (const QString title = focusedIn(child.toObject()); !title.isEmpty())
                    return title;
        return QString();
    };
    return focusedIn(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
}

bool above(QWidget* upper, QWidget* lower)
{
    if (!onX11()) {
        // Sway keeps no dialog over its parent; it says which window has the focus.
        const bool focused = !qEnvironmentVariableIsSet("SWAYSOCK") || swayFocusedTitle() == upper->windowTitle();
        return focused && upper->isVisible() && upper->windowHandle()->transientParent() == lower->windowHandle();
    }
    const QStringList stacking = x11Stacking();
    return stacking.indexOf(QString::number(upper->winId())) > stacking.indexOf(QString::number(lower->winId()));
}

QDialog* aboutBox()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "AboutFm")
            return qobject_cast<QDialog*>(window);
    return nullptr;
}

// The About box belongs to the main window and opens on top of it; a click on the main window
// closes it and acts on nothing, the next click acts; Enter closes it; opened again, it closes
// with the main window.
void aboutStory(QWidget* main, Verdict& verdict)
{
    auto* about = main->findChild<QPushButton*>("Button1");
    click(main, about->geometry().center());
    QDialog* box = nullptr;
    verdict.check(waitFor([&] { return (box = aboutBox()) && box->isVisible(); }), "the About box did not open");
    if (!box)
        return;
    verdict.check(QTest::qWaitForWindowExposed(box), "the About box was never exposed");
    verdict.check(box->windowHandle()->transientParent() == main->windowHandle(),
                  "the About box is not transient for the main window");
    if (onX11())
        verdict.check(x11TransientFor(box) == QString::number(main->winId()),
                      "WM_TRANSIENT_FOR does not name the main window");
    verdict.check(waitFor([&] { return above(box, main); }), "the About box is not on top when it opens");

    // The strip's lower part, below the box.
    click(main, QPoint(main->width() / 2, main->height() - 12));
    verdict.check(waitFor([&] { return !box->isVisible(); }), "a click on the main window left the box open");
    verdict.check(box->result() == QDialog::Rejected, "the click on the main window did not dismiss the box");
    click(main, about->geometry().center());
    verdict.check(waitFor([&] { return box->isVisible(); }), "the next click on the main window did not act");
    verdict.check(waitFor([&] { return above(box, main); }), "the About box is not on top when it opens again");

    press(main, Qt::Key_Return, "Return");
    verdict.check(waitFor([&] { return !box->isVisible(); }), "Enter did not close the About box");
    verdict.check(box->result() == QDialog::Accepted, "the About box was not closed with OK");

    click(main, about->geometry().center());
    verdict.check(waitFor([&] { return box->isVisible(); }), "the About box did not open a third time");
}

// The focus starts on Out, framed; Tab goes through every control in the window's order.
void focusStory(QWidget* main, Verdict& verdict)
{
    if (onX11())
        main->activateWindow();
    else
        QApplication::setActiveWindow(main);
    verdict.check(waitFor([&] { return main->isActiveWindow(); }), "the main window did not become active");
    auto* out = main->findChild<QComboBox*>("comboMidiOutput");
    verdict.check(waitFor([&] { return QApplication::focusWidget() == out; }), "the focus is not on Out at start");
    const QImage framed = out->grab().toImage();
    const QStringList order{"comboControler1", "trckValue1", "spinChannel1", "btnSound1",
                            "btnInitNRPN", "comboMidiInput", "Button1", "comboMidiOutput"};
    for (const QString& next : order) {
        press(main, Qt::Key_Tab, "Tab");
        verdict.check(waitFor([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == next;
        }),
                      "Tab did not reach " + next);
    }
    // Back on Out, by keyboard: framed as at start, and unframed once the focus has gone.
    verdict.check(out->grab().toImage() == framed, "Out at start does not look as Out focused by Tab");
    out->clearFocus();
    verdict.check(out->grab().toImage() != framed, "Out focused at start shows no focus frame");
}

void play(QWidget* main)
{
    const QString story = qEnvironmentVariable("VANTREL_STORY");
    Verdict verdict;
    verdict.check(QTest::qWaitForWindowExposed(main), "the main window was never exposed");
    if (story == "about")
        aboutStory(main, verdict);
    else if (story == "focus")
        focusStory(main, verdict);
    else if (story != "close")
        verdict.check(false, "no such story");

    main->windowHandle()->close();
    const QDialog* box = aboutBox();
    verdict.check(!main->isVisible() && !(box && box->isVisible()), "a window outlived the close request");
    if (verdict.failure.isEmpty())
        std::printf("PASS: %s\n", qPrintable(story));
    else
        std::printf("FAIL: %s: %s\n", qPrintable(story), qPrintable(verdict.failure));
    std::fflush(stdout);
}

class Driver final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!started_ && event->type() == QEvent::Show && watched->objectName() == "VantrelFm") {
            started_ = true;
            auto* main = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, main, [main] { play(main); });
        }
        return false;
    }

private:
    bool started_ = false;
};

void installDriver()
{
    // The tools the stories run (xdotool, xprop) are not to load the driver too.
    qunsetenv("LD_PRELOAD");
    auto* driver = new Driver;
    driver->setParent(qApp);
    qApp->installEventFilter(driver);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)
