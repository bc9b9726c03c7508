// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture of a shape the page's channel makes (Shapes.h), computed again only while it is
// seen, and the painting its kinds share: a plot on the palette's base with the level's marks
// across and the other axis's along, labelled outside it; words in its place where the
// receiver's units cannot tell the shape; a dashed mark named beside it; the curve; the frame.

#include "Shapes.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPainter;
class QPainterPath;
class SoundModel;

class ShapePicture : public QWidget {
    Q_OBJECT
public:
    // Shows the kept sound of `channel` (at once if the picture is seen, else once it is).
    void showSoundOf(int channel);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    ShapePicture(SoundModel& model, const QString& name, QWidget* parent);

    // Computes the shape of the values shown and returns it in words.
    virtual const std::string& reshape(nrpn::Receiver receiver, const nrpn::Values& values) = 0;
    // Computes the shape again at once and repaints.
    void refresh();
    SoundModel& model() const { return model_; }
    int channel() const { return channel_; }

    void showEvent(QShowEvent* event) override;

    // The plot from `top` down, with room at its left for the widest of the level's labels,
    // below for the other axis's, and at its right for half of `lastAlong`, that axis's last.
    QRectF plotArea(const std::vector<nrpn::Tick>& levelTicks, double top, const QString& lastAlong) const;
    // Says in the plot why there is no shape, framed; false, painting nothing, when there is one.
    bool paintWhyNotDrawn(QPainter& painter, const QRectF& area, const std::string& notDrawn) const;
    // `top` at the plot's top, `bottom` at its bottom.
    void paintLevelMarks(QPainter& painter, const QRectF& area, const std::vector<nrpn::Tick>& ticks, double top,
                         double bottom) const;
    // Each tick where `along` puts it, from 0 at the plot's left to 1 at its right.
    void paintAlongMarks(QPainter& painter, const QRectF& area, const std::vector<nrpn::Tick>& ticks,
                         const std::function<double(double at)>& along) const;
    void fillUnder(QPainter& painter, const QPainterPath& under) const;
    // A dashed line from the plot's top to its bottom at `x`, `name` beside it on `baseline`:
    // right of it where there is room, else left.
    void paintNamedMark(QPainter& painter, const QRectF& area, double x, const QString& name, double baseline) const;
    void paintCurve(QPainter& painter, const QPolygonF& curve) const;
    void paintFrame(QPainter& painter, const QRectF& area) const;

private:
    SoundModel& model_;
    int channel_ = 1;
    bool stale_ = true;
};
