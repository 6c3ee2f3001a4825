#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

namespace parlendo {

class WaveRippleModel;

// Draws a WaveRippleModel: each wave filled with its left-to-right colour gradient, inside a strip
// with rounded corners. The model's y axis points up; the item flips it.
class WaveRippleItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit WaveRippleItem(QQuickItem *parent = nullptr);

    QObject *model() const;
    void setModel(QObject *model);
    void paint(QPainter *painter) override;

signals:
    void modelChanged();

private:
    QPointer<WaveRippleModel> m_model;
};

}  // namespace parlendo
