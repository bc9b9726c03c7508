// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParameterRow.h"

#include "ControlerInfo.h"
#include "RunCatching.h"
#include "SoundModel.h"
#include "UnitSlider.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// What a never-set parameter's field shows: nothing is kept, nothing is given back.
const char* const NothingKept = "\u2014";

} // namespace

ParameterRow::ParameterRow(SoundModel& model, int parameter, QGridLayout* grid, int row, QWidget* parent)
    : QObject(parent),
      model_(model),
      parameter_(parameter),
      label_(new QLabel(ControlerInfo[parameter].Label, parent)),
      slider_(new UnitSlider(parent)),
      field_(new QLineEdit(parent)),
      forget_(new QToolButton(parent))
{
    const QString name = QString(ControlerInfo[parameter].Label).trimmed();
    label_->setTextFormat(Qt::PlainText);
    label_->setBuddy(slider_);
    slider_->setObjectName(QString("slider%1").arg(parameter));
    slider_->setAccessibleName(name);
    slider_->setRange(0, nrpn::stepCount(parameter) - 1);
    slider_->setSingleStep(1);
    slider_->setPageStep(std::max(1, nrpn::stepCount(parameter) / 16));
    slider_->setMinimumWidth(160);
    field_->setObjectName(QString("field%1").arg(parameter));
    field_->setAccessibleName(name + " value");
    // Wide enough for the longest reading, and no wider; every field has the same font.
    static const int fieldWidth = field_->fontMetrics().horizontalAdvance("0.000792 kHz") + 12;
    field_->setFixedWidth(fieldWidth);
    forget_->setObjectName(QString("forget%1").arg(parameter));
    forget_->setText("\u00d7");
    forget_->setAccessibleName("Forget " + name);
    forget_->setToolTip("Forget: the value is no longer given back. The receiver keeps it until its own next reset.");
    grid->addWidget(label_, row, 0);
    grid->addWidget(slider_, row, 1);
    grid->addWidget(field_, row, 2);
    grid->addWidget(forget_, row, 3);

    field_->installEventFilter(this);
    connect(slider_, &QSlider::valueChanged, this, &ParameterRow::moved);
    connect(slider_, &QSlider::sliderReleased, &model_, &SoundModel::settle);
    connect(field_, &QLineEdit::returnPressed, this, &ParameterRow::typed);
    connect(forget_, &QToolButton::clicked, this, [this] {
        model_.forget(channel_, parameter_);
        show(channel_, receiver_);
    });
}

void ParameterRow::show(int channel, nrpn::Receiver receiver)
{
    channel_ = channel;
    receiver_ = receiver;
    const std::optional<int> kept = model_.sound().value(channel, parameter_);
    const QString reading = kept ? QString::fromStdString(nrpn::unitText(receiver, parameter_, *kept)) : NothingKept;
    {
        const QSignalBlocker quiet(slider_); // showing is not a movement
        slider_->setValue(nrpn::stepOf(parameter_, shownValue()));
    }
    slider_->setReading(reading);
    field_->setText(reading);
    const std::string unknown = nrpn::unknownUnit(receiver, parameter_);
    const std::string note = nrpn::receiverNote(receiver, parameter_);
    field_->setToolTip(QString::fromStdString(unknown.empty() ? note : unknown));
    forget_->setEnabled(kept.has_value());
}

// Once its typed value is taken, the field leaves undo and redo to the sound's history; while
// the user types, they are the field's own.
bool ParameterRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::ShortcutOverride && !field_->isModified()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

int ParameterRow::shownValue() const
{
    return model_.sound().value(channel_, parameter_).value_or(nrpn::usualDefault(receiver_, parameter_));
}

void ParameterRow::moved(int step)
{
    const int value = nrpn::valueAtStep(parameter_, step);
    runCatching([&] { model_.set(channel_, parameter_, value, slider_->isSliderDown()); },
                [this](const QString& text) { emit failed(text); });
    show(channel_, receiver_); // at once: the rest of the page follows on the event loop's next turn
}

// A text that cannot be read sends nothing and stays for the user to mend; a value is set as
// the nearest the parameter can take, and the field then shows what was set.
void ParameterRow::typed()
{
    const nrpn::TypedValue typed =
        nrpn::readTypedValue(receiver_, parameter_, field_->text().toStdString(), shownValue());
    const QString name = QString(ControlerInfo[parameter_].Label).trimmed();
    if (typed.outcome == nrpn::TypedValue::Unreadable) {
        emit said(name + ": " + QString::fromStdString(typed.message));
        return;
    }
    emit said(typed.outcome == nrpn::TypedValue::AtTheEnd ? name + ": " + QString::fromStdString(typed.message)
                                                          : QString());
    runCatching([&] { model_.set(channel_, parameter_, typed.value); },
                [this](const QString& text) { emit failed(text); });
    model_.settle();
    show(channel_, receiver_); // what was set, even when it was kept already
}
