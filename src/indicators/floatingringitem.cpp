/*
 * Paints one frame of the ring from the model's current values and changes nothing in the model.
 * drawFrame() flips the painter for the ring, whose layers go from back to front: disc, vignette,
 * blobs, dashed circle, glow and orb. It then restores the painter and draws the status pill
 * upright on top, converting only the pill's rectangle.
 */
#include "indicators/floatingringitem.h"

#include "indicators/floatingringmodel.h"
#include "indicators/indicatorpaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace parlendo {

FloatingRingItem::FloatingRingItem(QQuickItem *parent) : ModelPaintedItem(parent) {}

void FloatingRingItem::drawFrame(QPainter *painter) const
{
    const FloatingRingModel *model = modelAs<FloatingRingModel>();
    if (!model)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->save();
    // Together with the scale below, this maps model y to height() - y, so y = 0 lands on the
    // bottom edge. The order matters: scaling first would make the shift go the other way.
    painter->translate(0, height());
    painter->scale(1, -1);
    paintRing(painter, *model);
    painter->restore();
    paintStatus(painter, *model);
}

void FloatingRingItem::paintRing(QPainter *painter, const FloatingRingModel &m) const
{
    const qreal s = m.scale();
    const QPointF c = m.centre();
    const qreal e0 = m.discRadius();

    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(0.04f, 0.04f, 0.08f, 0.91f));
    painter->drawEllipse(c, e0, e0);
    QRadialGradient vignette(c, e0);
    vignette.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.55f));
    vignette.setColorAt(0.45, QColor::fromRgbF(0, 0, 0, 0.15f));
    vignette.setColorAt(1, Qt::transparent);
    painter->setBrush(vignette);
    painter->drawEllipse(c, e0, e0);

    for (int i = 0; i < kBlobCount; ++i) {
        const FloatingRingModel::Blob &blob = m.blobs().at(i);
        // Paths stay empty until the model's first advance(), so a still ring shows no blobs.
        if (blob.path.isEmpty())
            continue;
        const QColor color = m.blobColor(i);
        painter->setOpacity(blob.opacity);
        strokeGlow(painter, blob.path, color, blob.lineWidth, blob.shadowRadius, blob.shadowOpacity);
        painter->strokePath(blob.path, QPen(color, blob.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

    painter->setOpacity(m.accentOpacity());
    painter->save();
    painter->translate(c);
    painter->rotate(qRadiansToDegrees(m.accentAngle()));
    const qreal accentWidth = 0.8 * s;
    QPen accent(m.accentColor(), accentWidth);
    // Dash lengths count in pen widths, hence the division: 3.75 and 12.5 widths of 0.8 * s come
    // out as 3 * s drawn and 10 * s blank.
    accent.setDashPattern({3 * s / accentWidth, 10 * s / accentWidth});
    painter->setPen(accent);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(0, 0), 46 * s, 46 * s);
    painter->restore();

    // The restore above returns to the state saved after the accent's opacity was set, so without
    // this the glow and orb would be drawn faint too.
    painter->setOpacity(1);
    fillGlow(painter, c, m.glowRadius(), m.glowRadius() + m.glowShadowRadius(), m.glowShadowColor(),
             0.12 + 0.3 * m.glowShadowOpacity());
    painter->setBrush(m.glowFill());
    painter->drawEllipse(c, m.glowRadius(), m.glowRadius());
    fillGlow(painter, c, m.orbRadius(), m.orbRadius() + m.orbShadowRadius(), m.orbColor(), 0.5 * m.orbShadowOpacity());
    painter->setBrush(m.orbColor());
    painter->drawEllipse(c, m.orbRadius(), m.orbRadius());
}

void FloatingRingItem::paintStatus(QPainter *painter, const FloatingRingModel &m) const
{
    const qreal opacity = m.pillOpacity();
    if (opacity <= 0)
        return;
    const QRectF up = m.pillRect();
    const QRectF pill(up.x(), height() - up.y() - up.height(), up.width(), up.height());
    painter->setOpacity(opacity);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.65f));
    // Half of the pill's 24 * scale height, which makes the ends full semicircles.
    painter->drawRoundedRect(pill, 12 * m.scale(), 12 * m.scale());
    QFont font;
    // A pixel size must be above zero, and a very small scale would round to 0.
    font.setPixelSize(qMax(1, qRound(11 * m.scale())));
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    // Uses the metrics of the font set just above, so the font must be in place before the text is
    // shortened.
    const QString text = painter->fontMetrics().elidedText(m.statusText(), Qt::ElideRight, int(pill.width()));
    painter->drawText(pill, Qt::AlignCenter, text);
}

}  // namespace parlendo
