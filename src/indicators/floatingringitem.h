#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

namespace parlendo {

class FloatingRingModel;

// Draws a FloatingRingModel: disc and vignette, four wobbling strokes, dashed accent ring, centre
// glow and orb, and the status pill. Shadows and glows are soft gradients (no blur effects in this
// Qt). The model's y axis points up; the item flips it once, text excepted.
class FloatingRingItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit FloatingRingItem(QQuickItem *parent = nullptr);

    QObject *model() const;
    void setModel(QObject *model);
    void paint(QPainter *painter) override;

signals:
    void modelChanged();

private:
    void paintRing(QPainter *painter) const;
    void paintStatus(QPainter *painter) const;

    QPointer<FloatingRingModel> m_model;
};

}  // namespace parlendo
