#pragma once

#include "indicators/modelpainteditem.h"

namespace parlendo {

// Draws a NotchPillModel: the dark translucent capsule (standing in for a blurred backdrop), the
// four waves clipped to the pill, a faint inner rim and the coloured border with its soft glow.
// The model's y axis points up; the item flips it once.
class NotchPillItem : public ModelPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NotchPillItem(QQuickItem *parent = nullptr);

    void drawFrame(QPainter *painter) const override;

private:
};

}  // namespace parlendo
