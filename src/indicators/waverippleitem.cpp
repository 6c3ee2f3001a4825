/*
 * Paints the model's wave paths in order, clipped to the rounded strip and turned from y-up to
 * y-down.
 */
#include "indicators/waverippleitem.h"

#include "indicators/waverippleindicator.h"
#include "indicators/waveripplemodel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace parlendo {

WaveRippleItem::WaveRippleItem(QQuickItem *parent) : ModelPaintedItem(parent) {}

void WaveRippleItem::drawFrame(QPainter *painter) const
{
    const WaveRippleModel *model = modelAs<WaveRippleModel>();
    if (!model)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath strip;
    const qreal radius = WaveRippleIndicator::kCornerRadius;
    strip.addRoundedRect(QRectF(0, 0, width(), height()), radius, radius);
    painter->setClipPath(strip);
    // Together these map a model y to height - y, so 0 lies on the item's bottom edge. The clip is
    // set before, in item coordinates.
    painter->translate(0, height());
    painter->scale(1, -1);
    painter->setPen(Qt::NoPen);
    const qreal width = model->size().width();
    for (const WaveRippleModel::Wave &wave : model->waves()) {
        if (wave.opacity <= 0)
            continue;
        QLinearGradient gradient(0, 0, width, 0);
        // Dividing by the count less one puts the last colour at 1; seven colours lie a sixth
        // apart.
        for (int k = 0; k < WaveRippleModel::kColourCount; ++k)
            gradient.setColorAt(qreal(k) / (WaveRippleModel::kColourCount - 1), wave.colours.at(k));
        painter->setOpacity(wave.opacity);
        painter->fillPath(wave.path, gradient);
    }
}

}  // namespace parlendo
