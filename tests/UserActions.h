// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a user does to the window's lists, for tests and drivers.

#include <QComboBox>

#include <string>

// Picks a list item as the user does: the list's change event follows. False when the list has
// no such item.
inline bool pick(QComboBox* list, int index)
{
    list->setCurrentIndex(index);
    emit list->activated(index);
    return list->currentIndex() == index;
}

inline bool pick(QComboBox* list, const std::string& text)
{
    const int index = list->findText(QString::fromStdString(text));
    return index >= 0 && pick(list, index);
}
