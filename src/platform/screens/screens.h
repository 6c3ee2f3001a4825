#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace parlendo {

// One display as Qt lays it out: device-independent pixels, y growing downwards from the top of
// the virtual desktop.
struct ScreenInfo {
    QRect frame;       // the whole display
    QRect usableArea;  // without panels and docks the window manager reserves
    qreal devicePixelRatio = 1;

    // Where the display lies in X root pixels: Qt keeps each screen's top-left corner and scales
    // its size.
    QRect nativeFrame() const;

    friend bool operator==(const ScreenInfo &, const ScreenInfo &) = default;
};

// The displays and the mouse pointer. Every call reads afresh; nothing is cached. GUI thread only.
class Screens {
public:
    virtual ~Screens() = default;

    // In the platform's order; empty when no display is attached.
    virtual QList<ScreenInfo> screens() const = 0;
    // The display that holds the window with the keyboard focus, whichever application owns it,
    // else the primary display; nothing without displays.
    virtual std::optional<int> mainScreenIndex() const = 0;
    virtual QPoint cursorPosition() const = 0;
};

// Maps a point in X root pixels into Qt's coordinates through the display that holds it; a point
// on no display is left as it is.
QPointF toLogical(const QList<ScreenInfo> &screens, QPointF nativePoint);
QRectF toLogical(const QList<ScreenInfo> &screens, const QRectF &nativeRect);

}  // namespace parlendo
