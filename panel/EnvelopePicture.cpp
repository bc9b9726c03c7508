// SPDX-License-Identifier: GPL-3.0-or-later
#include "EnvelopePicture.h"

#include "RunCatching.h"
#include "SoundModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QString NoteOffMark = "note off";

constexpr double Handle = 3.5; // the radius of a corner's dot
// Within this many pixels of a corner, the pointer takes it.
constexpr double Reach = 8;

} // namespace

EnvelopePicture::EnvelopePicture(SoundModel& model, const nrpn::Envelope& envelope, const QString& name,
                                 QWidget* parent)
    : ShapePicture(model, name, parent), envelope_(envelope)
{
    setToolTip("Drag a corner sideways to change its stage's time, or the note-off corner up or down to change "
               "the sustain level. The sliders set them precisely.");
    setMouseTracking(true); // the pointer's shape over a corner
}

const std::string& EnvelopePicture::reshape(nrpn::Receiver receiver, const nrpn::Values& values)
{
    values_ = values; // a drag changes one of them
    shape_ = nrpn::envelopeShape(receiver, envelope_, values_);
    return shape_.description;
}

QRectF EnvelopePicture::plot() const
{
    const QFontMetrics metrics = fontMetrics();
    return plotArea(shape_.levelTicks, envelope_.depths.empty() ? metrics.height() / 2.0 : metrics.height() + 4,
                    "0.00 s");
}

double EnvelopePicture::span() const
{
    return dragged_ ? draggedSpan_ : shape_.corners[nrpn::ReleaseEnd].seconds;
}

QPointF EnvelopePicture::pointOf(nrpn::Corner corner) const
{
    const QRectF area = plot();
    const nrpn::EnvelopePoint& point = shape_.corners[corner];
    return {area.left() + point.seconds / span() * area.width(),
            area.top() + (shape_.top - point.level) / (shape_.top - shape_.bottom) * area.height()};
}

void EnvelopePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    const QRectF area = plot();
    painter.fillRect(area, colours.color(QPalette::Base));
    if (!shape_.depths.empty())
        painter.drawText(QRectF(area.left(), 0, area.width(), area.top()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(QString::fromStdString(shape_.depths), Qt::ElideRight, int(area.width())));
    if (paintWhyNotDrawn(painter, area, shape_.notDrawn))
        return;

    // The level's marks across, the time's along, each labelled outside the plot.
    paintLevelMarks(painter, area, shape_.levelTicks, shape_.top, shape_.bottom);
    const double seconds = span();
    paintAlongMarks(painter, area, nrpn::timeTicks(seconds), [seconds](double at) { return at / seconds; });

    QPolygonF curve;
    for (int corner = nrpn::Start; corner < nrpn::CornerCount; ++corner)
        curve << pointOf(nrpn::Corner(corner));
    painter.setClipRect(area);
    QPainterPath under;
    under.addPolygon(curve);
    under.closeSubpath();
    fillUnder(painter, under);

    // The note-off, where the release begins, over the fill and under the curve; named low,
    // where the sustain and the release leave room.
    paintNamedMark(painter, area, pointOf(nrpn::NoteOff).x(), NoteOffMark, area.bottom() - metrics.descent() - 2);

    // The corners' handles are whole even at the plot's edges.
    painter.setClipRect(area.adjusted(-Handle, -Handle, Handle, Handle));
    paintCurve(painter, curve);
    painter.setBrush(colours.color(QPalette::Highlight));
    painter.setPen(Qt::NoPen);
    for (int corner = nrpn::DelayEnd; corner < nrpn::CornerCount; ++corner)
        painter.drawEllipse(pointOf(nrpn::Corner(corner)), Handle, Handle);
    paintFrame(painter, area);
}

// Of corners drawn in one place (stages of no time), the earliest: its stage is the one that
// lengthens as the corner leaves the others.
std::optional<nrpn::Corner> EnvelopePicture::cornerAt(QPointF position) const
{
    if (!shape_.notDrawn.empty())
        return std::nullopt;
    std::optional<nrpn::Corner> nearest;
    double nearestDistance = Reach;
    for (int corner = nrpn::DelayEnd; corner < nrpn::CornerCount; ++corner) {
        const double distance = QLineF(position, pointOf(nrpn::Corner(corner))).length();
        if (distance < nearestDistance) {
            nearest = nrpn::Corner(corner);
            nearestDistance = distance;
        }
    }
    return nearest;
}

void EnvelopePicture::mousePressEvent(QMouseEvent* event)
{
    const std::optional<nrpn::Corner> corner = event->button() == Qt::LeftButton ? cornerAt(event->position())
                                                                                 : std::nullopt;
    if (!corner)
        return ShapePicture::mousePressEvent(event);
    draggedSpan_ = span();
    dragged_ = corner;
}

void EnvelopePicture::mouseMoveEvent(QMouseEvent* event)
{
    if (dragged_)
        return drag(event->position());
    const std::optional<nrpn::Corner> corner = cornerAt(event->position());
    if (!corner)
        unsetCursor();
    else
        setCursor(*corner == nrpn::NoteOff ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void EnvelopePicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragged_ || event->button() != Qt::LeftButton)
        return ShapePicture::mouseReleaseEvent(event);
    drag(event->position());
    dragged_.reset();
    model().settle();
    refresh(); // the time axis fits the shape again
}

void EnvelopePicture::drag(QPointF position)
{
    const QRectF area = plot();
    const double seconds = (position.x() - area.left()) / area.width() * span();
    const double level = shape_.top - (position.y() - area.top()) / area.height() * (shape_.top - shape_.bottom);
    const int parameter = envelope_.parameters[*dragged_ - 1];
    const int value = nrpn::valueAtCorner(model().receiver(), envelope_, values_, *dragged_, seconds, level);
    if (value == values_[parameter])
        return;
    runCatching([&] { model().set(channel(), parameter, value, true); },
                [this](const QString& text) { emit failed(text); });
    refresh(); // at once, under the pointer: the page follows on the event loop's next turn
}
