// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortListItems.h"

QString visibleOnTerminal(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c == '\\')
            shown += "\\\\";
        else if (c.category() == QChar::Other_Control)
            shown += QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else
            shown += c;
    }
    return shown;
}
