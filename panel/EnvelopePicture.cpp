// SPDX-License-Identifier: GPL-3.0-or-later
#include "EnvelopePicture.h"

#include "RunCatching.h"
#include "SoundModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QString NoteOffMark = "note off";

constexpr double Handle = 3.5; // the radius of a corner's dot
// Within this many pixels of a corner, the pointer takes it.
constexpr double Reach = 8;

} // namespace

EnvelopePicture::EnvelopePicture(SoundModel& model, const nrpn::Envelope& envelope, const QString& name,
                                 QWidget* parent)
    : QWidget(parent), model_(model), envelope_(envelope)
{
    setAccessibleName(name);
    setToolTip("Drag a corner sideways to change its stage's time, or the note-off corner up or down to change "
               "the sustain level. The sliders set them precisely.");
    setMouseTracking(true); // the pointer's shape over a corner
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize EnvelopePicture::sizeHint() const
{
    return {320, 8 * fontMetrics().height()};
}

QSize EnvelopePicture::minimumSizeHint() const
{
    return {200, 6 * fontMetrics().height()};
}

void EnvelopePicture::showSoundOf(int channel)
{
    channel_ = channel;
    if (isVisible())
        refresh();
    else
        stale_ = true; // nothing to compute for a picture nobody sees
}

void EnvelopePicture::showEvent(QShowEvent* event)
{
    if (stale_)
        refresh();
    QWidget::showEvent(event);
}

void EnvelopePicture::refresh()
{
    stale_ = false;
    const nrpn::Receiver receiver = model_.receiver();
    values_ = nrpn::shownValues(receiver, [this](int parameter) { return model_.sound().value(channel_, parameter); });
    shape_ = nrpn::envelopeShape(receiver, envelope_, values_);
    const QString description = QString::fromStdString(shape_.description);
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    update();
}

QRectF EnvelopePicture::plot() const
{
    const QFontMetrics metrics = fontMetrics();
    int labelWidth = 0;
    for (const nrpn::Tick& tick : shape_.levelTicks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    const double top = envelope_.depths.empty() ? metrics.height() / 2.0 : metrics.height() + 4;
    const double right = metrics.horizontalAdvance("0.00 s") / 2.0;
    return QRectF(labelWidth + 6, top, width() - labelWidth - 6 - right, height() - top - metrics.height() - 4);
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
    if (!shape_.notDrawn.empty()) {
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(area.adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromStdString(shape_.notDrawn));
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(area);
        return;
    }

    // The level's marks across, the time's along, each labelled outside the plot.
    const double levelRange = shape_.top - shape_.bottom;
    for (const nrpn::Tick& tick : shape_.levelTicks) {
        const double y = std::round(area.top() + (shape_.top - tick.at) / levelRange * area.height()) + 0.5;
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, area.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    for (const nrpn::Tick& tick : nrpn::timeTicks(span())) {
        const double x = std::round(area.left() + tick.at / span() * area.width()) + 0.5;
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString label = QString::fromStdString(tick.label);
        const double labelWidth = metrics.horizontalAdvance(label);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRectF(std::min(x - labelWidth / 2, width() - labelWidth), area.bottom() + 2, labelWidth,
                                metrics.height()),
                         Qt::AlignCenter, label);
    }

    QPolygonF curve;
    for (int corner = nrpn::Start; corner < nrpn::CornerCount; ++corner)
        curve << pointOf(nrpn::Corner(corner));
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colours.color(QPalette::Highlight);
    fill.setAlpha(56);
    QPainterPath under;
    under.addPolygon(curve);
    under.closeSubpath();
    painter.fillPath(under, fill);

    // The note-off, where the release begins, over the fill and under the curve; named low,
    // where the sustain and the release leave room.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double noteOff = std::round(pointOf(nrpn::NoteOff).x()) + 0.5;
    painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DashLine));
    painter.drawLine(QPointF(noteOff, area.top()), QPointF(noteOff, area.bottom()));
    const double markWidth = metrics.horizontalAdvance(NoteOffMark);
    const double markLeft = noteOff + 3 + markWidth <= area.right() ? noteOff + 3 : noteOff - 3 - markWidth;
    painter.drawText(QPointF(markLeft, area.bottom() - metrics.descent() - 2), NoteOffMark);

    // The corners' handles are whole even at the plot's edges.
    painter.setClipRect(area.adjusted(-Handle, -Handle, Handle, Handle));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours.color(QPalette::Highlight), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(curve);
    painter.setBrush(colours.color(QPalette::Highlight));
    painter.setPen(Qt::NoPen);
    for (int corner = nrpn::DelayEnd; corner < nrpn::CornerCount; ++corner)
        painter.drawEllipse(pointOf(nrpn::Corner(corner)), Handle, Handle);
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(area);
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
        return QWidget::mousePressEvent(event);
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
        return QWidget::mouseReleaseEvent(event);
    drag(event->position());
    dragged_.reset();
    model_.settle();
    refresh(); // the time axis fits the shape again
}

void EnvelopePicture::drag(QPointF position)
{
    const QRectF area = plot();
    const double seconds = (position.x() - area.left()) / area.width() * span();
    const double level = shape_.top - (position.y() - area.top()) / area.height() * (shape_.top - shape_.bottom);
    const int parameter = envelope_.parameters[*dragged_ - 1];
    const int value = nrpn::valueAtCorner(model_.receiver(), envelope_, values_, *dragged_, seconds, level);
    if (value == values_[parameter])
        return;
    runCatching([&] { model_.set(channel_, parameter, value, true); },
                [this](const QString& text) { emit failed(text); });
    refresh(); // at once, under the pointer: the page follows on the event loop's next turn
}
