#include "dashboard/softshadowitem.h"

#include <QPainter>

#include <cmath>

namespace parlendo {

SoftShadowItem::SoftShadowItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &SoftShadowItem::changed, this, [this] { update(); });
}

void SoftShadowItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
}

void SoftShadowItem::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    emit changed();
}

void SoftShadowItem::setSpread(qreal spread)
{
    if (qFuzzyCompare(spread, m_spread))
        return;
    m_spread = spread;
    emit changed();
}

void SoftShadowItem::paint(QPainter *painter)
{
    const int steps = std::max(1, int(std::ceil(m_spread / 2)));
    const QRectF core = boundingRect().adjusted(m_spread, m_spread, -m_spread, -m_spread);
    if (core.width() < 0 || core.height() < 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Each ring adds a little: the outermost gets one layer, the core all of them, so the colour
    // builds up towards the middle roughly as a blur's falloff does.
    QColor layer = m_color;
    layer.setAlphaF(1.0 - std::pow(1.0 - m_color.alphaF(), 1.0 / steps));
    painter->setBrush(layer);
    for (int step = 0; step < steps; ++step) {
        const qreal grow = m_spread * (1.0 - qreal(step) / steps);
        painter->drawRoundedRect(core.adjusted(-grow, -grow, grow, grow), m_cornerRadius + grow, m_cornerRadius + grow);
    }
}

}  // namespace parlendo
