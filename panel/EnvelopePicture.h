// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An envelope of the page's channel as a curve: its level over time, stage by stage, as the
// model's receiver applies the values, with the note-off marked; or, where that receiver's units
// cannot tell the shape, words that say so. A stage's corner dragged sideways changes its time,
// the note-off corner dragged up or down the sustain: one step of the history a drag.

#include "ShapePicture.h"

#include <optional>

class EnvelopePicture final : public ShapePicture {
    Q_OBJECT
public:
    EnvelopePicture(SoundModel& model, const nrpn::Envelope& envelope, const QString& name, QWidget* parent = nullptr);

    const nrpn::EnvelopeShape& shape() const { return shape_; }
    // Where a corner is drawn.
    QPointF pointOf(nrpn::Corner corner) const;

signals:
    void failed(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const std::string& reshape(nrpn::Receiver receiver, const nrpn::Values& values) override;
    QRectF plot() const;
    // The time the plot spans: the whole shape, or while a corner is dragged, what it spanned
    // when the drag began, so that the corner stays under the pointer.
    double span() const;
    std::optional<nrpn::Corner> cornerAt(QPointF position) const;
    void drag(QPointF position);

    const nrpn::Envelope& envelope_;
    nrpn::Values values_{};
    nrpn::EnvelopeShape shape_;
    std::optional<nrpn::Corner> dragged_;
    double draggedSpan_ = 0;
};
