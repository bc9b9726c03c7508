// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One parameter on the sound page: its label, a slider, the value in the receiver's units (typed
// values taken in any unit that fits), and a button that forgets it. It shows the kept value of
// the page's channel and sets it through the model.

#include "ReceiverUnits.h"

#include <QObject>

class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class SoundModel;
class UnitSlider;

class ParameterRow final : public QObject {
    Q_OBJECT
public:
    // Puts the row's controls in `grid`'s row `row`.
    ParameterRow(SoundModel& model, int parameter, QGridLayout* grid, int row, QWidget* parent);

    int parameter() const { return parameter_; }
    // Shows the kept value of `channel` as `receiver` applies it.
    void show(int channel, nrpn::Receiver receiver);

    QLabel* label() const { return label_; }
    UnitSlider* slider() const { return slider_; }
    QLineEdit* field() const { return field_; }
    QToolButton* forgetButton() const { return forget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A short word for the page's message line: what a typed value became, or what was expected.
    void said(const QString& text);
    void failed(const QString& text);

private:
    void moved(int step);
    void typed();
    // The kept value, or the receiver's usual one where none is kept.
    int shownValue() const;

    SoundModel& model_;
    int parameter_;
    int channel_ = 1;
    nrpn::Receiver receiver_ = nrpn::Receiver::Raw;
    QLabel* label_;
    UnitSlider* slider_;
    QLineEdit* field_;
    QToolButton* forget_;
};
