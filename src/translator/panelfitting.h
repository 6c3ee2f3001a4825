#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace parlendo {

// The floating panel's size and place, as pure maths in Qt's coordinates (y down).
//
// The panel's height follows its content between the minimum and the maximum, and its width
// follows the height at 16:9, until the user resizes it by hand; from then on until the next hide
// the user's size stays. It shows centred horizontally on the screen under the pointer, a tenth of
// the visible height above the centre, and grows or shrinks downwards, keeping its top edge.
class PanelFitting {
public:
    static constexpr QSizeF kInitialSize{480, 270};
    static constexpr QSizeF kMinimumSize{373, 210};
    static constexpr qreal kMaximumWidth = 1100;

    // The largest size on a screen whose visible area is `visible`: the width is the smallest of
    // 85 % of the visible height at 16:9, 70 % of the visible width and 1100.
    static QSizeF maximumSize(const QSizeF &visible);
    // The top-left corner for a panel of `size` on the visible area.
    static QPointF centredOrigin(const QRectF &visible, const QSizeF &size);
    // The size that fits content `contentHeight` high; nothing when `current` is within 1 point
    // of it in both directions.
    static std::optional<QSizeF> fittedSize(const QSizeF &current, qreal contentHeight, const QSizeF &minimum,
                                            const QSizeF &maximum);

    // A fit resized the panel to `size`; the resize that follows is ours, not the user's.
    void recordFit(const QSizeF &size) { m_lastFittedSize = size; }
    // The window reports a new size. With no fitted size recorded it becomes the fitted size;
    // otherwise a difference over 2 points in either direction is the user's resize.
    void noteResize(const QSizeF &size);
    // The panel was hidden: the next showing fits automatically again.
    void reset();
    bool userOverrode() const { return m_userOverrode; }
    std::optional<QSizeF> lastFittedSize() const { return m_lastFittedSize; }

private:
    std::optional<QSizeF> m_lastFittedSize;
    bool m_userOverrode = false;
};

}  // namespace parlendo
