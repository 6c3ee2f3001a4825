/*
 * Paints one frame of the pill from back to front, glow, two dark fills, waves and then the rims,
 * so that the waves never cover the border, and paints nothing without a model.
 */
#include "indicators/notchpillitem.h"

#include "indicators/indicatorpaint.h"
#include "indicators/notchpillmodel.h"

#include <QPainter>

namespace parlendo {

NotchPillItem::NotchPillItem(QQuickItem *parent) : ModelPaintedItem(parent) {}

void NotchPillItem::drawFrame(QPainter *painter) const
{
    const NotchPillModel *model = modelAs<NotchPillModel>();
    if (!model)
        return;
    const NotchPillModel &m = *model;
    painter->setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the bottom edge before flipping: at a height of 68, a model y of 10
    // lands 58 from the top.
    painter->translate(0, height());
    painter->scale(1, -1);

    const QPainterPath shape = m.scaledShape().path();
    strokeGlow(painter, shape, m.glowColor(), 1, m.glowRadius(), m.glowOpacity());
    painter->fillPath(shape, QColor::fromRgbF(0.11f, 0.11f, 0.13f, 0.55f));  // the backdrop
    painter->fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.65f));

    if (m.wavesOpacity() > 0) {
        painter->save();
        // Set before the scaling below, because scaledPill() already holds the level's scale and
        // would otherwise get it twice.
        painter->setClipPath(m.scaledPill().path());
        painter->setOpacity(m.wavesOpacity());
        // The level's scale applies to the waves too, about the view's centre.
        const QSizeF scale = m.levelScale();
        painter->translate(width() / 2, m.viewSize().height() / 2);
        painter->scale(scale.width(), scale.height());
        painter->translate(-width() / 2, -m.viewSize().height() / 2);
        for (const NotchPillModel::Wave &wave : m.waves()) {
            painter->setPen(QPen(wave.color, 0.8, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            painter->setBrush(wave.color);
            painter->drawPath(wave.path);
        }
        painter->restore();
    }

    painter->strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.15f), 1));
    painter->strokePath(shape, QPen(m.borderColor(), 1));
}

}  // namespace parlendo
