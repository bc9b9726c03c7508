// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnitSlider.h"

#include <QAccessibleWidget>

namespace {

class UnitSliderAccessible final : public QAccessibleWidget {
public:
    explicit UnitSliderAccessible(UnitSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? static_cast<UnitSlider*>(widget())->reading()
                                          : QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String(UnitSlider::staticMetaObject.className()))
        return new UnitSliderAccessible(static_cast<UnitSlider*>(object));
    return nullptr;
}

} // namespace

UnitSlider::UnitSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(factoryInstalled);
}
