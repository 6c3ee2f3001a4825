/*
 * Paints a key cap from back to front: shadow rings, a tinted base, the face, then the gradient
 * outline. The order matters, since later layers cover parts of earlier ones. The result depends
 * on the item's size and four colours, so a colour change asks for a repaint.
 */
#include "preferences/keycapitem.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace parlendo {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

KeyCapItem::KeyCapItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(faceWidth + 2 * margin, faceHeight + 2 * margin);
    setAntialiasing(true);
    connect(this, &KeyCapItem::colorsChanged, this, [this] { update(); });
}

void KeyCapItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF face((width() - faceWidth) / 2, (height() - faceHeight) / 2, faceWidth, faceHeight);

    // Shadow: radius 10, 4 down, at 12 % in all; layered rings fade outwards.
    constexpr int kRings = 10;
    painter->setPen(Qt::NoPen);
    for (int ring = kRings; ring >= 1; --ring) {
        const qreal grow = ring;
        // The weights 1 - ring / 11 add up to 5 over the ten rings, so the alphas sum to 0.024 × 5
        // = 0.12.
        painter->setBrush(withAlpha(m_shadow, 0.12 * 2.0 / kRings * (1.0 - qreal(ring) / (kRings + 1))));
        painter->drawPath(roundedRect(face.translated(0, 4).adjusted(-grow, -grow, grow, grow), 18 + grow));
    }

    painter->setBrush(withAlpha(m_accent, 0.18));
    painter->drawPath(roundedRect(face.translated(0, 5), 18));

    painter->setBrush(m_face);
    painter->drawPath(roundedRect(face, 16));

    QLinearGradient gradient(face.topLeft(), face.bottomRight());
    gradient.setColorAt(0, withAlpha(m_accent, 0.6));
    gradient.setColorAt(1, withAlpha(m_border, 0.4));
    QPen pen(QBrush(gradient), 1.5);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Inset by half the pen's 1.5, which keeps the stroke inside the face; the radius shrinks with
    // it, 16 - 0.75 = 15.25.
    painter->drawPath(roundedRect(face.adjusted(0.75, 0.75, -0.75, -0.75), 15.25));
}

}  // namespace parlendo
