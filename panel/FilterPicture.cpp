// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterPicture.h"

#include "SoundModel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

FilterPicture::FilterPicture(SoundModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName("Filter response");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize FilterPicture::sizeHint() const
{
    return {320, 8 * fontMetrics().height()};
}

QSize FilterPicture::minimumSizeHint() const
{
    return {200, 6 * fontMetrics().height()};
}

void FilterPicture::showSoundOf(int channel)
{
    channel_ = channel;
    if (isVisible())
        refresh();
    else
        stale_ = true; // nothing to compute for a picture nobody sees
}

void FilterPicture::showEvent(QShowEvent* event)
{
    if (stale_)
        refresh();
    QWidget::showEvent(event);
}

void FilterPicture::refresh()
{
    stale_ = false;
    const nrpn::Receiver receiver = model_.receiver();
    const auto kept = [this](int parameter) { return model_.sound().value(channel_, parameter); };
    shape_ = nrpn::filterShape(receiver, nrpn::shownValues(receiver, kept));
    const QString description = QString::fromStdString(shape_.description);
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    update();
}

QRectF FilterPicture::plot() const
{
    const QFontMetrics metrics = fontMetrics();
    int labelWidth = 0;
    for (const nrpn::Tick& tick : shape_.levelTicks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    const double top = metrics.height() / 2.0;
    const double right = metrics.horizontalAdvance("10.0 kHz") / 2.0;
    return QRectF(labelWidth + 6, top, width() - labelWidth - 6 - right, height() - top - metrics.height() - 4);
}

QPointF FilterPicture::pointOf(const nrpn::FilterPoint& point) const
{
    const QRectF area = plot();
    const double along = std::log(point.hertz / shape_.lowest) / std::log(shape_.highest / shape_.lowest);
    return {area.left() + along * area.width(),
            area.top() + (shape_.top - point.decibels) / (shape_.top - shape_.bottom) * area.height()};
}

void FilterPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    const QRectF area = plot();
    painter.fillRect(area, colours.color(QPalette::Base));
    if (!shape_.notDrawn.empty()) {
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(area.adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromStdString(shape_.notDrawn));
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(area);
        return;
    }

    // The level's marks across and the frequency's along, labelled outside the plot.
    for (const nrpn::Tick& tick : shape_.levelTicks) {
        const double y = std::round(pointOf({shape_.lowest, tick.at}).y()) + 0.5;
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, area.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    for (const nrpn::Tick& tick : shape_.frequencyTicks) {
        const double x = std::round(pointOf({tick.at, shape_.top}).x()) + 0.5;
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString label = QString::fromStdString(tick.label);
        const double labelWidth = metrics.horizontalAdvance(label);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRectF(x - labelWidth / 2, area.bottom() + 2, labelWidth, metrics.height()), Qt::AlignCenter,
                         label);
    }

    QPolygonF curve;
    for (const nrpn::FilterPoint& point : shape_.response)
        curve << pointOf(point);
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colours.color(QPalette::Highlight);
    fill.setAlpha(56);
    QPainterPath under;
    under.addPolygon(curve);
    under.lineTo(area.right() + 1, area.bottom() + 1);
    under.lineTo(area.left() - 1, area.bottom() + 1);
    under.closeSubpath();
    painter.fillPath(under, fill);

    // The cutoff, marked and named over the fill and under the curve.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double cutoff = std::round(pointOf({shape_.cutoff, shape_.top}).x()) + 0.5;
    painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DashLine));
    painter.drawLine(QPointF(cutoff, area.top()), QPointF(cutoff, area.bottom()));
    const QString name = QString::fromStdString(shape_.cutoffText);
    const double nameWidth = metrics.horizontalAdvance(name);
    const double nameLeft = cutoff + 3 + nameWidth <= area.right() ? cutoff + 3 : cutoff - 3 - nameWidth;
    painter.drawText(QPointF(nameLeft, area.top() + metrics.ascent() + 1), name);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours.color(QPalette::Highlight), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(curve);
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(area);
}
