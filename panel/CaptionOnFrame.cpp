// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptionOnFrame.h"

#include <QPainter>

void CaptionOnFrameGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The frame runs through the middle of the caption's line; the caption, 8 pixels from the
    // left edge with 2 pixels of space on either side, covers it.
    const int frameTop = metrics.height() / 2;
    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, frameTop, -1, -1));
    painter.fillRect(caption, palette().brush(QPalette::Button));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}
