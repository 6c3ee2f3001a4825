#pragma once

#include <QColor>
#include <QQuickPaintedItem>

#include <QtQml/qqmlregistration.h>

namespace parlendo {

// A soft shadow or glow drawn as stacked translucent rounded rectangles: a rounded rectangle of
// the item's size less `spread` on every side, faded out over `spread` towards the item's edges.
// Stands in for a blur, which the software scene graph cannot draw. Repaints only when a property
// or the size changes.
class SoftShadowItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SoftShadow)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY changed)
public:
    explicit SoftShadowItem(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal spread() const { return m_spread; }
    void setSpread(qreal spread);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    QColor m_color = Qt::black;
    qreal m_cornerRadius = 0;
    qreal m_spread = 12;
};

}  // namespace parlendo
