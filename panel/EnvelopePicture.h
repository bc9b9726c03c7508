// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An envelope of the page's channel as a curve: its level over time, stage by stage, as the
// model's receiver applies the values, with the note-off marked; or, where that receiver's units
// cannot tell the shape, words that say so. A stage's corner dragged sideways changes its time,
// the note-off corner dragged up or down the sustain: one step of the history a drag.

#include "Shapes.h"

#include <QWidget>

#include <optional>

class SoundModel;

class EnvelopePicture final : public QWidget {
    Q_OBJECT
public:
    EnvelopePicture(SoundModel& model, const nrpn::Envelope& envelope, const QString& name, QWidget* parent = nullptr);

    // Shows the kept sound of `channel` (at once if the picture is seen, else once it is).
    void showSoundOf(int channel);
    const nrpn::EnvelopeShape& shape() const { return shape_; }
    // Where a corner is drawn.
    QPointF pointOf(nrpn::Corner corner) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void failed(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    QRectF plot() const;
    // The time the plot spans: the whole shape, or while a corner is dragged, what it spanned
    // when the drag began, so that the corner stays under the pointer.
    double span() const;
    std::optional<nrpn::Corner> cornerAt(QPointF position) const;
    void drag(QPointF position);

    SoundModel& model_;
    const nrpn::Envelope& envelope_;
    int channel_ = 1;
    bool stale_ = true;
    nrpn::Values values_{};
    nrpn::EnvelopeShape shape_;
    std::optional<nrpn::Corner> dragged_;
    double draggedSpan_ = 0;
};
