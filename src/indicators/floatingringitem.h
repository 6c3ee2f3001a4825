#pragma once

#include "indicators/modelpainteditem.h"

namespace parlendo {

class FloatingRingModel;

// Draws a FloatingRingModel: disc and vignette, four wobbling strokes, dashed accent ring, centre
// glow and orb, and the status pill. Shadows and glows are soft gradients (no blur effects in this
// Qt). The model's y axis points up; the item flips it once, text excepted.
class FloatingRingItem : public ModelPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit FloatingRingItem(QQuickItem *parent = nullptr);

    void drawFrame(QPainter *painter) const override;

private:
    void paintRing(QPainter *painter, const FloatingRingModel &m) const;
    void paintStatus(QPainter *painter, const FloatingRingModel &m) const;
};

}  // namespace parlendo
