/*
 * Paints the current state of a BubbleModel, either as one bubble or as a group of shaded spheres.
 * drawFrame() centres and clips the model's fixed-size canvas, then hands the painter to one of
 * the two paint methods, which work in canvas coordinates. Both build the picture from back to
 * front with translucent layers and read their animation values from the model, so nothing is
 * stored here between frames.
 */
#include "indicators/bubbleitem.h"

#include "indicators/bubblemodel.h"
#include "indicators/indicatorpaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace parlendo {

namespace {

// Wraps into one turn, for negative values too: 1.2 gives 0.2 and -0.25 gives 0.75.
qreal fraction(qreal value) { return value - std::floor(value); }

void fillCircle(QPainter *painter, QPointF centre, qreal radius, const QBrush &brush)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawEllipse(centre, radius, radius);
}

QRectF circleRect(QPointF centre, qreal radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

}  // namespace

BubbleItem::BubbleItem(QQuickItem *parent) : ModelPaintedItem(parent) {}

void BubbleItem::drawFrame(QPainter *painter) const
{
    const BubbleModel *model = modelAs<BubbleModel>();
    if (!model)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QSizeF canvas = model->showsThreeBody() ? BubbleModel::kThreeBodyCanvas : BubbleModel::kBubbleCanvas;
    // The canvas is not scaled: one 100 wide in an item 160 wide starts at x = 30. The clip is set
    // after the translation, so it is in canvas coordinates.
    painter->translate((width() - canvas.width()) / 2, (height() - canvas.height()) / 2);
    painter->setClipRect(QRectF(QPointF(0, 0), canvas));
    if (model->showsThreeBody())
        paintThreeBody(painter, *model);
    else
        paintBubble(painter, *model);
}

void BubbleItem::paintBubble(QPainter *painter, const BubbleModel &m) const
{
    const QSizeF canvas = BubbleModel::kBubbleCanvas;
    const QPointF c(canvas.width() / 2, canvas.height() / 2);
    const qreal r = std::min(canvas.width(), canvas.height()) * 0.25 * m.displayScale();
    const double t = m.bubbleTime();
    const float rms = m.rms();
    const QColor colour = m.bubbleColour();
    const QPolygonF outline = BubbleModel::bubbleOutline(canvas, m.displayScale(), rms, t);

    // The drop shadow: half the colour's strength at the outline, gone 12 beyond it.
    qreal reach = 0;
    // The glow is circular, so it starts at the outline point farthest from the centre.
    for (const QPointF &p : outline)
        reach = std::max(reach, std::hypot(p.x() - c.x(), p.y() - c.y()));
    fillGlow(painter, c, reach, reach + 12, colour, 0.25);

    // Stops are fractions of 1.5 r: with r = 50 the middle stop lies at 37.5 and the last at 75,
    // so a point at distance r is still between the two.
    QRadialGradient body(c, 1.5 * r);
    body.setColorAt(0, colour);
    body.setColorAt(0.5, withAlpha(colour, 0.6));
    body.setColorAt(1, withAlpha(colour, 0.8));
    painter->setPen(Qt::NoPen);
    painter->setBrush(body);
    painter->drawPolygon(outline);

    // The box swings around the bubble's centre line at two different rates, and louder sound
    // shifts it right by 10 * rms. Its middle averages 0.3525 r above the centre: 0.3 r + 0.175 r
    // less half its height.
    const QRectF highlight(c.x() + 0.2 * r * std::sin(1.5 * t) + 10 * rms - 0.175 * r,
                           c.y() + 0.2 * r * std::cos(1.2 * t) - 0.3 * r - 0.175 * r, 0.35 * r, 0.245 * r);
    painter->setOpacity(0.6);
    fillBlurredEllipse(painter, highlight, Qt::white, 2);
    painter->setOpacity(1);
}

void BubbleItem::paintThreeBody(QPainter *painter, const BubbleModel &m) const
{
    const QSizeF canvas = BubbleModel::kThreeBodyCanvas;
    const QPointF c(canvas.width() / 2, canvas.height() / 2);
    const double t = m.time();
    const qreal level = m.smoothRms();
    const qreal r = m.bodyRadius();
    // Each body is finished before the next begins, so where two overlap the higher index lies on
    // top.
    for (int i = 0; i < BubbleModel::kBodyCount; ++i) {
        const QPointF at = c + m.bodies().at(i).pos;
        const BubbleModel::BodyColour &tone = BubbleModel::bodyColours().at(i);
        // The hue drifts by 0.03 per unit of time and must wrap, since fromHsvF() accepts only 0
        // to 1: 0.9 at t = 10 becomes 0.2.
        const float hue = float(fraction(tone.hue + 0.03 * t));
        const QColor main = QColor::fromHsvF(hue, float(tone.saturation), float(tone.brightness));
        const QColor deep = QColor::fromHsvF(hue, float(std::min(1.0, tone.saturation + 0.1)), 0.45f);

        painter->setOpacity(0.25 + 0.2 * level);
        // Dividing by 2.8 turns multiples of r into gradient positions: with r = 20 the stops lie
        // at 10, 44 and 56. The circle ends where the alpha reaches 0, so no rim shows.
        QRadialGradient glow(at, 2.2 * r + 0.6 * r);
        glow.setColorAt(0.5 / 2.8, withAlpha(main, 0.5));
        glow.setColorAt(2.2 / 2.8, withAlpha(main, 0.1));
        glow.setColorAt(1, withAlpha(main, 0));
        fillCircle(painter, at, 2.8 * r, glow);

        painter->setOpacity(1);
        // The gradient's centre sits up and to the left, which places the light there. The far rim
        // is about 1.495 r away, short of the 1.8 r where the last stop lies.
        QRadialGradient sphere(at - QPointF(0.35 * r, 0.35 * r), 1.8 * r);
        sphere.setColorAt(0, main);
        sphere.setColorAt(1.0 / 3, withAlpha(main, 0.8));
        sphere.setColorAt(2.0 / 3, withAlpha(deep, 0.9));
        sphere.setColorAt(1, deep);
        fillCircle(painter, at, r, sphere);

        // The step of 2.1 radians, about a third of a turn, keeps the dark patches of neighbouring
        // bodies out of phase.
        const qreal phi = 2.1 * i + 0.3 * t;
        painter->setOpacity(0.2);
        fillBlurredEllipse(painter,
                           circleRect(at + QPointF(0.25 * r * std::cos(phi), 0.2 * r * std::sin(0.7 * phi)), 0.3 * r),
                           deep, 0.15 * r);
        const qreal phi2 = phi + 1.8;
        painter->setOpacity(0.15);
        fillBlurredEllipse(painter,
                           circleRect(at + QPointF(0.35 * r * std::cos(phi2), 0.3 * r * std::sin(1.3 * phi2)), 0.2 * r),
                           deep, 0.15 * r);

        // The shade's blur would spill past the sphere, so it is clipped to the ball within the
        // canvas clip. Without restore() that clip would also cut the rim and the following
        // bodies.
        painter->save();
        QPainterPath ball;
        ball.addEllipse(at, r, r);
        painter->setClipPath(ball, Qt::IntersectClip);
        painter->setOpacity(0.12);
        fillBlurredEllipse(painter, QRectF(at.x() - 0.1 * r, at.y() - r, 1.1 * r, 2 * r), Qt::black, 0.3 * r);
        painter->restore();

        painter->setOpacity(0.5 + 0.5 * level);
        painter->setPen(QPen(withAlpha(main, 0.7), 1.8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(at, r, r);

        painter->setOpacity(0.7);
        fillBlurredEllipse(painter, QRectF(at.x() - 0.42 * r, at.y() - 0.42 * r, 0.44 * r, 0.308 * r),
                           withAlpha(Qt::white, 0.8), 1.5);
        painter->setOpacity(1);
    }
}

}  // namespace parlendo
