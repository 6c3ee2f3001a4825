#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace parlendo {

// Small colour and drawing pieces the indicators share. Glows and shadows are soft gradients and
// layered strokes: this Qt has no blur effect that every renderer draws.

// The colour with its alpha replaced, limited to 0…1.
QColor withAlpha(QColor color, qreal alpha);
// Straight between two colours, alpha included; `to` itself from t = 1 on.
QColor mixColours(const QColor &from, const QColor &to, qreal t);

// A soft halo along a stroke: wider, fainter strokes of the colour under it, reaching `radius`
// beyond the line.
void strokeGlow(QPainter *painter, const QPainterPath &path, const QColor &color, qreal lineWidth, qreal radius,
                qreal opacity);

// A round glow: the colour at the given strength in the middle and at `strength` × 0.6 on the inner
// radius, gone at the outer one.
void fillGlow(QPainter *painter, QPointF centre, qreal innerRadius, qreal outerRadius, const QColor &color,
              qreal strength);

// An ellipse as a blur of the given radius would leave it: solid inside, fading out across its
// edge to nothing `blur` beyond it.
void fillBlurredEllipse(QPainter *painter, const QRectF &ellipse, const QColor &color, qreal blur);

}  // namespace parlendo
