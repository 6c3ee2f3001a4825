/*
 * Draws glows and blurred shapes from plain strokes and radial gradients, and blends the colours
 * they use. The drawing functions derive their fading colours through withAlpha(), which limits
 * whatever product of opacities they hand it. strokeGlow() puts back the antialiasing hint and
 * fillBlurredEllipse() the whole painter state, while fillGlow() leaves its pen and brush set on
 * the painter.
 */
#include "indicators/indicatorpaint.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace parlendo {

namespace {
constexpr int kGlowPasses = 3;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor mixColours(const QColor &from, const QColor &to, qreal t)
{
    if (t >= 1)
        return to;
    auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

void strokeGlow(QPainter *painter, const QPainterPath &path, const QColor &color, qreal lineWidth, qreal radius,
                qreal opacity)
{
    // The halo is faint and soft: its passes need no anti-aliasing, and miter joins, which on a
    // smooth curve look the same as round ones, are far cheaper to stroke.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // From widest to narrowest, so the stronger strokes land on top: with radius 12 and full
    // opacity the widths grow by 12, 8 and 4 and the alphas are 0.1, 0.15 and 0.3.
    for (int pass = kGlowPasses; pass >= 1; --pass) {
        const qreal spread = radius * pass / kGlowPasses;
        QPen pen(withAlpha(color, color.alphaF() * opacity * 0.3 / pass), lineWidth + spread, Qt::SolidLine,
                 Qt::FlatCap, Qt::MiterJoin);
        painter->strokePath(path, pen);
    }
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

void fillGlow(QPainter *painter, QPointF centre, qreal innerRadius, qreal outerRadius, const QColor &color,
              qreal strength)
{
    QRadialGradient gradient(centre, outerRadius);
    // A zero outer radius would divide by zero, so the inner stop falls back to the middle.
    const qreal inner = outerRadius > 0 ? innerRadius / outerRadius : 0;
    gradient.setColorAt(0, withAlpha(color, strength));
    gradient.setColorAt(inner, withAlpha(color, strength * 0.6));
    gradient.setColorAt(1, withAlpha(color, 0));
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(centre, outerRadius, outerRadius);
}

void fillBlurredEllipse(QPainter *painter, const QRectF &ellipse, const QColor &color, qreal blur)
{
    const qreal rx = ellipse.width() / 2;
    const qreal ry = ellipse.height() / 2;
    if (rx <= 0 || ry <= 0)
        return;
    // Drawn as a unit circle scaled to the ellipse, so one radial gradient serves both axes.
    const qreal outer = 1 + blur / std::min(rx, ry);
    QRadialGradient gradient(QPointF(0, 0), outer);
    const qreal edge = 1 / outer;
    gradient.setColorAt(0, color);
    // For a 40 × 20 ellipse and blur 5, outer is 1.5 and edge 2/3, so the colour is solid up to
    // 1/3 and half gone at the edge. A blur beyond the smaller half-axis would make this stop
    // negative, hence the limit at 0.
    gradient.setColorAt(std::max(0.0, 2 * edge - 1), color);
    gradient.setColorAt(edge, withAlpha(color, color.alphaF() * 0.5));
    gradient.setColorAt(1, withAlpha(color, 0));
    painter->save();
    painter->translate(ellipse.center());
    painter->scale(rx, ry);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(QPointF(0, 0), outer, outer);
    painter->restore();
}

}  // namespace parlendo
