#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

namespace parlendo {

class NotchPillModel;

// Draws a NotchPillModel: the dark translucent capsule (standing in for a blurred backdrop), the
// four waves clipped to the pill, a faint inner rim and the coloured border with its soft glow.
// The model's y axis points up; the item flips it once.
class NotchPillItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit NotchPillItem(QQuickItem *parent = nullptr);

    QObject *model() const;
    void setModel(QObject *model);
    void paint(QPainter *painter) override;

signals:
    void modelChanged();

private:
    QPointer<NotchPillModel> m_model;
};

}  // namespace parlendo
