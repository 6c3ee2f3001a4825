#pragma once

#include "indicators/modelpainteditem.h"

namespace parlendo {

// Draws a WaveRippleModel: each wave filled with its left-to-right colour gradient, inside a strip
// with rounded corners. The model's y axis points up; the item flips it.
class WaveRippleItem : public ModelPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit WaveRippleItem(QQuickItem *parent = nullptr);

    void drawFrame(QPainter *painter) const override;

private:
};

}  // namespace parlendo
