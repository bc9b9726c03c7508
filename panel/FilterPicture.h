// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filter of the page's channel as a curve: the low-pass response over a logarithmic
// frequency axis, from the cutoff and the resonance as the model's receiver applies them, the
// cutoff marked; or, where that receiver's units cannot tell the response, words that say so.

#include "Shapes.h"

#include <QWidget>

class SoundModel;

class FilterPicture final : public QWidget {
    Q_OBJECT
public:
    explicit FilterPicture(SoundModel& model, QWidget* parent = nullptr);

    // Shows the kept sound of `channel` (at once if the picture is seen, else once it is).
    void showSoundOf(int channel);
    const nrpn::FilterShape& shape() const { return shape_; }
    // Where a point of the response is drawn.
    QPointF pointOf(const nrpn::FilterPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QRectF plot() const;

    SoundModel& model_;
    int channel_ = 1;
    bool stale_ = true;
    nrpn::FilterShape shape_;
};
