// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterPicture.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Draws a low-pass response as a filled curve with its cutoff marked. reshape stores what
// nrpn::filterShape computes, and painting reads that stored shape, turning frequencies and levels
// into pixels through along and pointOf.
FilterPicture::FilterPicture(SoundModel& model, QWidget* parent) : ShapePicture(model, "Filter response", parent) {}

const std::string& FilterPicture::reshape(nrpn::Receiver receiver, const nrpn::Values& values)
{
    // Kept in a member because the description is returned by reference.
    shape_ = nrpn::filterShape(receiver, values);
    return shape_.description;
}

QRectF FilterPicture::plot() const
{
    return plotArea(shape_.levelTicks, fontMetrics().height() / 2.0, "10.0 kHz");
}

double FilterPicture::along(double hertz) const
{
    // Equal frequency ratios get equal widths: on an axis from 100 to 10000 Hz, 1000 Hz gives 0.5.
    return std::log(hertz / shape_.lowest) / std::log(shape_.highest / shape_.lowest);
}

QPointF FilterPicture::pointOf(const nrpn::FilterPoint& point) const
{
    const QRectF area = plot();
    // Pixels count downwards, so the level is subtracted from the top: with 20 to -60 dB, 0 dB
    // lies a quarter of the way down.
    return {area.left() + along(point.hertz) * area.width(),
            area.top() + (shape_.top - point.decibels) / (shape_.top - shape_.bottom) * area.height()};
}

void FilterPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = plot();
    painter.fillRect(area, palette().color(QPalette::Base));
    if (paintWhyNotDrawn(painter, area, shape_.notDrawn))
        return;

    // The level's marks across and the frequency's along, labelled outside the plot.
    paintLevelMarks(painter, area, shape_.levelTicks, shape_.top, shape_.bottom);
    paintAlongMarks(painter, area, shape_.frequencyTicks, [this](double hertz) { return along(hertz); });

    QPolygonF curve;
    for (const nrpn::FilterPoint& point : shape_.response)
        curve << pointOf(point);
    painter.setClipRect(area);
    QPainterPath under;
    under.addPolygon(curve);
    // The curve ends at the right, so the outline returns leftwards, its bottom edge a pixel
    // outside the clip.
    under.lineTo(area.right() + 1, area.bottom() + 1);
    under.lineTo(area.left() - 1, area.bottom() + 1);
    under.closeSubpath();
    fillUnder(painter, under);

    // The cutoff, marked and named over the fill and under the curve.
    paintNamedMark(painter, area, pointOf({shape_.cutoff, shape_.top}).x(), QString::fromStdString(shape_.cutoffText),
                   area.top() + fontMetrics().ascent() + 1);

    paintCurve(painter, curve);
    paintFrame(painter, area);
}
