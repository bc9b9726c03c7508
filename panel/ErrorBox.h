// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard error box, one at a time. It leaves the main window free, so that the window can
// always be closed, and its port lists used to follow the advice the box gives. A text that
// arrives while the box is open joins it, once; the next box opens only after it has closed.

#include <QPointer>
#include <QStringList>

class QMessageBox;
class QWidget;

class ErrorBox {
public:
    // The box is `owner`'s child, so it stands over the owner and goes with it.
    explicit ErrorBox(QWidget* owner) : owner_(owner) {}

    void show(const QString& text);
    void close();

private:
    QWidget* owner_;
    QPointer<QMessageBox> box_;
    QStringList texts_; // what the open box shows
};
