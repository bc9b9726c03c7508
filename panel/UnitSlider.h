// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound page slider as assistive technology reads it: its value is the reading its row shows
// ("350 ms", "2.00 kHz"), not the thumb's position.

#include <QSlider>

class UnitSlider final : public QSlider {
    Q_OBJECT
public:
    explicit UnitSlider(QWidget* parent = nullptr);

    void setReading(const QString& reading) { reading_ = reading; }
    const QString& reading() const { return reading_; }

private:
    QString reading_;
};
