#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>

namespace parlendo {

// The hotkey page's key cap without its text: a soft shadow, a base shifted down, and the face with
// a border whose colour runs diagonally from the accent to the border colour. Painted, since a
// rectangle gradient in Qt Quick runs only along one axis and a shape's stroke takes no gradient.
// The face is faceWidth × faceHeight, centred in the item; the item is `margin` larger on each side
// so the shadow has room.
class KeyCapItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accent MEMBER m_accent NOTIFY colorsChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_border NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadowColor MEMBER m_shadow NOTIFY colorsChanged)
    Q_PROPERTY(QColor faceColor MEMBER m_face NOTIFY colorsChanged)
public:
    static constexpr qreal faceWidth = 130;
    static constexpr qreal faceHeight = 70;
    static constexpr qreal margin = 16;

    explicit KeyCapItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

signals:
    void colorsChanged();

private:
    QColor m_accent;
    QColor m_border;
    QColor m_shadow;
    QColor m_face;
};

}  // namespace parlendo
