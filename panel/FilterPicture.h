// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filter of the page's channel as a curve: the low-pass response over a logarithmic
// frequency axis, from the cutoff and the resonance as the model's receiver applies them, the
// cutoff marked; or, where that receiver's units cannot tell the response, words that say so.

#include "ShapePicture.h"

class FilterPicture final : public ShapePicture {
    Q_OBJECT
public:
    explicit FilterPicture(SoundModel& model, QWidget* parent = nullptr);

    const nrpn::FilterShape& shape() const { return shape_; }
    // Where a point of the response is drawn.
    QPointF pointOf(const nrpn::FilterPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::string& reshape(nrpn::Receiver receiver, const nrpn::Values& values) override;
    QRectF plot() const;
    // Where `hertz` stands on the logarithmic axis, from 0 at the lowest to 1 at the highest.
    double along(double hertz) const;

    nrpn::FilterShape shape_;
};
