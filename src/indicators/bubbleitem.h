#pragma once

#include "indicators/modelpainteditem.h"

namespace parlendo {

class BubbleModel;

// Draws a BubbleModel, centred: the wobbling blob with its soft shadow and highlight, or, with the
// three-body style, the three glowing spheres. Blurs and drop shadows are radial gradients.
class BubbleItem : public ModelPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BubbleItem(QQuickItem *parent = nullptr);

    void drawFrame(QPainter *painter) const override;

private:
    void paintBubble(QPainter *painter, const BubbleModel &m) const;
    void paintThreeBody(QPainter *painter, const BubbleModel &m) const;
};

}  // namespace parlendo
