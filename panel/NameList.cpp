// SPDX-License-Identifier: GPL-3.0-or-later
#include "NameList.h"

#include <QAbstractItemView>
#include <QStylePainter>

NameList::NameList(QWidget* parent) : QComboBox(parent)
{
    view()->setTextElideMode(Qt::ElideMiddle);
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { nameNewItems(first, last); });
    connect(this, &QComboBox::currentIndexChanged, this, &NameList::updateToolTip);
}

void NameList::setPurpose(const QString& purpose)
{
    purpose_ = purpose;
    // Assistive technology reads the tooltip, markup and all, where no description is set; the
    // name is already the list's value.
    setAccessibleDescription(purpose);
    updateToolTip();
}

void NameList::nameNewItems(int first, int last)
{
    for (int i = first; i <= last; ++i)
        setItemData(i, plainToolTip(itemText(i)), Qt::ToolTipRole);
}

void NameList::updateToolTip()
{
    const QString name = currentIndex() >= 0 ? itemText(currentIndex()) + '\n' : QString();
    setToolTip(plainToolTip(name + purpose_));
}

// As QComboBox paints itself, with the shown text elided.
void NameList::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    // The style draws the text one pixel in from either side of the edit field.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int iconRoom = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width() - 2 - iconRoom);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QString plainToolTip(const QString& text)
{
    return text.isEmpty() ? text : "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}
