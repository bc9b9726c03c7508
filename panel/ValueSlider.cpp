// SPDX-License-Identifier: GPL-3.0-or-later
#include "ValueSlider.h"

#include "Nrpn.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLabel>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QToolTip>

namespace {

// The slider's value is the parameter's: what the label shows, and as a number the value at
// the thumb's position (which is what the label shows once the slider has moved; before that
// the label shows "-"). Setting a value moves the thumb to it, as a drag there would.
class ValueSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ValueSliderAccessible(ValueSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? slider()->shownValue() : QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return valueAt(slider()->value()); }
    // The mapping between positions and values is its own inverse.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(valueAt(value.toInt())); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    ValueSlider* slider() const { return static_cast<ValueSlider*>(widget()); }
    int valueAt(int position) const
    {
        return nrpn::sliderValue(position, slider()->minimum(), slider()->maximum());
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String(ValueSlider::staticMetaObject.className()))
        return new ValueSliderAccessible(static_cast<ValueSlider*>(object));
    return nullptr;
}

} // namespace

ValueSlider::ValueSlider(QWidget* parent) : QSlider(Qt::Vertical, parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(factoryInstalled);
}

QString ValueSlider::shownValue() const
{
    return valueLabel_ ? valueLabel_->text() : QString();
}

bool ValueSlider::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && reading_) {
        const QString reading = reading_(nrpn::sliderValue(value(), minimum(), maximum()));
        if (reading.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), reading, this);
        return true;
    }
    return QSlider::event(event);
}

// Styles fill the groove from the minimum position's end: here the top, the maximum value. The
// slider is painted as the one of the same range with its minimum at the bottom, at the value:
// the thumb stands where it stands, and the fill runs from the bottom, the minimum value, to it.
void ValueSlider::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle; // no tick marks
    option.upsideDown = !option.upsideDown;
    option.sliderPosition = nrpn::sliderValue(option.sliderPosition, minimum(), maximum());
    option.sliderValue = nrpn::sliderValue(option.sliderValue, minimum(), maximum());
    painter.drawComplexControl(QStyle::CC_Slider, option);
}
