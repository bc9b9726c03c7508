// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: the program's name and version, shown from the main window.

#include <QDialog>

class QLabel;

class TAboutFm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void colourTitle();

    QLabel* title_ = nullptr;
};
