// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A group box whose caption sits on its frame, as on a classic group box, so that the controls
// placed inside keep their places below it. Painted by hand: a style sheet would do the same at
// the price of Qt's style-sheet machinery for the whole window.

#include <QGroupBox>

class CaptionOnFrameGroupBox final : public QGroupBox {
public:
    CaptionOnFrameGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
