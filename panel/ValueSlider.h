// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter strip's slider as assistive technology sees it: a slider whose value is the
// parameter's value, the one the value label shows, rather than the thumb's position (the top
// of the slider is the parameter's minimum position and its maximum value). It is painted as
// the value reads: the filled part of the groove grows with the value.

#include <QSlider>

#include <functional>

class QLabel;

class ValueSlider final : public QSlider {
    Q_OBJECT
public:
    explicit ValueSlider(QWidget* parent);

    // The label beside the slider that shows the value last sent, or "-".
    void setValueLabel(const QLabel* label) { valueLabel_ = label; }
    QString shownValue() const;
    // The tooltip's text for the value at the thumb, asked for only when the tooltip shows: the
    // value as the receiver applies it. None where it reads as the label does.
    void setReading(std::function<QString(int value)> reading) { reading_ = std::move(reading); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const QLabel* valueLabel_ = nullptr;
    std::function<QString(int value)> reading_;
};
