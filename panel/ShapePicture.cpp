// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShapePicture.h"

#include "SoundModel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// No shape is computed here, since reshape belongs to the derived class, which is not yet
// constructed. stale_ starts true, so the first showEvent computes it.
ShapePicture::ShapePicture(SoundModel& model, const QString& name, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ShapePicture::sizeHint() const
{
    // Heights follow the font so that labels keep their share of the picture: a 16-pixel line
    // height gives 128 here and 96 as the minimum.
    return {320, 8 * fontMetrics().height()};
}

QSize ShapePicture::minimumSizeHint() const
{
    return {200, 6 * fontMetrics().height()};
}

void ShapePicture::showSoundOf(int channel)
{
    channel_ = channel;
    // Several calls while hidden cost one computation: only the last channel is kept, and
    // showEvent catches up.
    if (isVisible())
        refresh();
    else
        stale_ = true; // nothing to compute for a picture nobody sees
}

void ShapePicture::showEvent(QShowEvent* event)
{
    // Runs before the first painting, so an outdated shape is not drawn. A show with nothing
    // changed in between computes nothing.
    if (stale_)
        refresh();
    QWidget::showEvent(event);
}

void ShapePicture::refresh()
{
    stale_ = false;
    const nrpn::Receiver receiver = model_.receiver();
    // Gives an empty optional where the channel keeps no value; shownValues decides what stands in
    // for it.
    const auto kept = [this](int parameter) { return model_.sound().value(channel_, parameter); };
    const QString description = QString::fromStdString(reshape(receiver, nrpn::shownValues(receiver, kept)));
    // Setting a description notifies assistive technology even if the text is the same, so an
    // unchanged one is not set again.
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    // Repaints even if the words stayed the same, since the curve may have moved without changing
    // them.
    update();
}

QRectF ShapePicture::plotArea(const std::vector<nrpn::Tick>& levelTicks, double top, const QString& lastAlong) const
{
    const QFontMetrics metrics = fontMetrics();
    int labelWidth = 0;
    for (const nrpn::Tick& tick : levelTicks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    const double right = metrics.horizontalAdvance(lastAlong) / 2.0;
    // In a picture 320 wide, with the widest level label 30 and the last label 20, the plot starts
    // at 36 and is 274 wide. It ends at 310, so a label centred on that edge ends at 320. The 6
    // covers the gap of 4 that paintLevelMarks leaves before the plot, and the last 4 the gap of 2
    // above the labels of paintAlongMarks.
    return QRectF(labelWidth + 6, top, width() - labelWidth - 6 - right, height() - top - metrics.height() - 4);
}

bool ShapePicture::paintWhyNotDrawn(QPainter& painter, const QRectF& area, const std::string& notDrawn) const
{
    if (notDrawn.empty())
        return false;
    // From here the plot is finished, frame included; the true returned tells the caller to draw
    // no curve.
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area.adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(notDrawn));
    paintFrame(painter, area);
    return true;
}

void ShapePicture::paintLevelMarks(QPainter& painter, const QRectF& area, const std::vector<nrpn::Tick>& ticks,
                                   double top, double bottom) const
{
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    for (const nrpn::Tick& tick : ticks) {
        // With top 0, bottom -60 and a tick at -15, the line lies a quarter of the way down. The
        // half puts a one-pixel line in the middle of a pixel row, so it stays sharp even with
        // antialiasing on. top and bottom must differ, as their difference divides.
        const double y = std::round(area.top() + (top - tick.at) / (top - bottom) * area.height()) + 0.5;
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, area.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
}

void ShapePicture::paintAlongMarks(QPainter& painter, const QRectF& area, const std::vector<nrpn::Tick>& ticks,
                                   const std::function<double(double at)>& along) const
{
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    for (const nrpn::Tick& tick : ticks) {
        // The scale is left to `along`, so the marks need not be evenly spaced: a tick it puts at
        // 0.5 stands in the middle of the plot, whatever its value.
        const double x = std::round(area.left() + along(tick.at) * area.width()) + 0.5;
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString label = QString::fromStdString(tick.label);
        const double labelWidth = metrics.horizontalAdvance(label);
        painter.setPen(colours.color(QPalette::WindowText));
        // A label at the plot's right edge is kept whole inside the picture.
        painter.drawText(QRectF(std::min(x - labelWidth / 2, width() - labelWidth), area.bottom() + 2, labelWidth,
                                metrics.height()),
                         Qt::AlignCenter, label);
    }
}

void ShapePicture::fillUnder(QPainter& painter, const QPainterPath& under) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    // About a fifth opaque, so that marks painted earlier show through.
    fill.setAlpha(56);
    painter.fillPath(under, fill);
}

void ShapePicture::paintNamedMark(QPainter& painter, const QRectF& area, double x, const QString& name,
                                  double baseline) const
{
    // fillUnder and paintCurve leave antialiasing on in the painter, so it is turned off here for
    // a crisp dashed line.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double at = std::round(x) + 0.5;
    painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DashLine));
    painter.drawLine(QPointF(at, area.top()), QPointF(at, area.bottom()));
    const double nameWidth = fontMetrics().horizontalAdvance(name);
    // With the plot's right edge at 310, the mark at 290.5 and a name 40 wide, the right side
    // would need 333.5, so the name starts at 247.5 and ends 3 before the line.
    const double nameLeft = at + 3 + nameWidth <= area.right() ? at + 3 : at - 3 - nameWidth;
    painter.drawText(QPointF(nameLeft, baseline), name);
}

void ShapePicture::paintCurve(QPainter& painter, const QPolygonF& curve) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Round joins keep steep corners of the curve from growing spikes.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(curve);
}

void ShapePicture::paintFrame(QPainter& painter, const QRectF& area) const
{
    // Resets what earlier steps may have left in the painter: a clip would cut the frame, and a
    // brush would make drawRect fill over the plot. Clipping stays off afterwards.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area);
}
