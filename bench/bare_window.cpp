// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for Vantrel's start-up: a plain window of the same size on the same Qt modules.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(180, 419);
    window.show();
    return app.exec();
}
