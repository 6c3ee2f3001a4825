#pragma once

#include "platform/screens/screens.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace parlendo {

// Where a recording indicator goes. The functions below work in "up" coordinates: global, origin
// at the bottom left, y growing upwards. Containment is half-open: a rectangle holds its minimum
// edges, not its maximum ones. Ties go to the earlier screen.

// An anchor given y-down from the desktop's top edge, which is taken to be the largest maxY of
// all frames (0 without frames), turned into up coordinates.
QRectF flipAccessibilityRect(const QRectF &anchor, const QList<QRectF> &frames);

// The frame nearest to the point by distance to its edges (0 inside or on a maximum edge).
int nearestScreenIndex(QPointF point, const QList<QRectF> &frames);

// The frame holding the anchor's centre, else the one it overlaps most, else the one nearest to
// its centre. Without an anchor, the frame holding the mouse, else `fallback` clamped to the list.
// 0 for an empty list.
int indicatorScreenIndex(const std::optional<QRectF> &anchor, const QList<QRectF> &frames, int fallback, QPointF mouse);

// indicatorScreenIndex with fallback 0; nothing for an empty list.
std::optional<int> indicatorScreen(const std::optional<QRectF> &anchor, const QList<QRectF> &frames, QPointF mouse);

// The floating panel's bottom-left corner: centred on the chosen screen's usable area, 80 above
// its bottom. Without an anchor the screen under the mouse, else the main screen (when it is in
// the list), else the first. (0, 0) without screens.
QPointF floatingIndicatorOrigin(const std::optional<QRectF> &anchor, const QList<QRectF> &frames,
                                const QList<QRectF> &usableAreas, std::optional<int> mainIndex, QPointF mouse,
                                qreal panelWidth);

// The functions above over the real displays. Converts only here: Qt's y-down layout becomes up
// coordinates with the largest bottom edge of all screens as the top edge (exact on X11, whose
// root starts at 0); anchors arrive in X root pixels (as AT-SPI reports them) and are scaled
// through the display that holds them. Reads the displays and the pointer at every call.
class ScreenLocator {
public:
    explicit ScreenLocator(const Screens &screens) : m_screens(screens) {}

    // The display for an indicator: the locator's choice, else the main display, else the first;
    // nothing without displays.
    std::optional<ScreenInfo> indicatorScreen(const std::optional<QRect> &anchor) const;
    // The top-left corner, in Qt's coordinates, of a floating panel of that size.
    QPoint floatingIndicatorPosition(const std::optional<QRect> &anchor, QSize panel) const;

private:
    const Screens &m_screens;
};

}  // namespace parlendo
