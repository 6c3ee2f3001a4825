/*
 * Brings the wave model to the screen. Levels enter through the bridge, which passes them to its
 * attached item; the model's signals request frames, and drawFrame() paints the model's current
 * state through paintBands().
 */
#include "dashboard/herowaveitem.h"

#include <QLinearGradient>
#include <QPainter>

namespace parlendo {

void HeroWaveBridge::feed(float level)
{
    // Levels that arrive while no item is attached are dropped.
    if (m_item)
        m_item->feed(level);
}

HeroWaveItem::HeroWaveItem(QQuickItem *parent) : OffThreadPaintedItem(parent)
{
    connect(&m_model, &HeroWaveModel::frameAdvanced, this, &HeroWaveItem::requestFrame);
    // Switching off stops the frames, so this signal is what requests the last painting, the one
    // that clears the bands.
    connect(&m_model, &HeroWaveModel::visibilityChanged, this, &HeroWaveItem::requestFrame);
}

HeroWaveItem::~HeroWaveItem() { m_model.setActive(false); }

void HeroWaveItem::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    const bool wasRunning = m_model.isActive();
    m_model.setActive(active);
    emit activeChanged();
    if (wasRunning != m_model.isActive())
        emit runningChanged();
}

void HeroWaveItem::setBridge(HeroWaveBridge *bridge)
{
    if (bridge == m_bridge)
        return;
    m_bridge = bridge;
    if (bridge)
        bridge->attach(this);
    emit bridgeChanged();
}

void HeroWaveItem::drawFrame(QPainter *painter) const { paintBands(*painter, m_model, size()); }

void HeroWaveItem::paintBands(QPainter &painter, const HeroWaveModel &model, const QSizeF &size)
{
    if (!model.isVisible() || size.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Flips to the model's y-up coordinates: at height 100, a model y of 52 lands 48 below the
    // top.
    painter.translate(0, size.height());
    painter.scale(1, -1);
    const double sway = model.gradientSway();
    for (int wave = 0; wave < HeroWaveModel::kWaveCount; ++wave) {
        const HeroWaveStyle &style = HeroWaveModel::styles()[wave];
        // Runs from bottom to top in flipped coordinates. At a sway of 0.2 the axis leans from 0.7
        // of the width to 0.3.
        QLinearGradient gradient(QPointF((0.5 + sway) * size.width(), 0),
                                 QPointF((0.5 - sway) * size.width(), size.height()));
        gradient.setColorAt(0, style.bottomColor);
        gradient.setColorAt(1, style.topColor);
        painter.setOpacity(style.alpha);
        painter.fillPath(model.outline(wave, size), gradient);
    }
    painter.restore();
}

}  // namespace parlendo
