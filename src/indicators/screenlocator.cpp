/*
 * Picks the display for an indicator and works out where its panel goes, as rectangle arithmetic
 * on lists of frames. The free functions take plain lists; the two ScreenLocator methods at the
 * end feed them the real displays, flipped by upLayout, and turn the answer back into Qt's
 * coordinates. Displays are passed around as list indices, so frames, usable areas and the
 * ScreenInfo list must keep the same order and length. The pointer is asked for only when it can
 * change the result.
 */
#include "indicators/screenlocator.h"

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {

// Half-open on both axes, so a point on the seam of two adjoining displays belongs to one of them:
// with frames 0 to 1920 and 1920 to 3840, x = 1920 is in the second. QRectF::contains would accept
// it in both.
bool holds(const QRectF &frame, QPointF point)
{
    return point.x() >= frame.left() && point.x() < frame.left() + frame.width() && point.y() >= frame.top()
           && point.y() < frame.top() + frame.height();
}

// QRectF's top() is the minimum y, which in up coordinates is the bottom edge.
qreal maxY(const QRectF &frame) { return frame.top() + frame.height(); }

// Each side of the intersection turns negative when the rectangles lie apart on that axis. Both
// signs are tested because two negative sides, say -10 and -20, would otherwise multiply to an
// area of 200.
qreal overlapArea(const QRectF &a, const QRectF &b)
{
    const qreal width = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const qreal height = std::min(maxY(a), maxY(b)) - std::max(a.top(), b.top());
    return width > 0 && height > 0 ? width * height : 0;
}

// The first match wins, which settles displays that cover the same area, such as mirrored ones.
std::optional<int> indexHolding(const QList<QRectF> &frames, QPointF point)
{
    for (int i = 0; i < frames.size(); ++i) {
        if (holds(frames.at(i), point))
            return i;
    }
    return std::nullopt;
}

// The top edge of the desktop in up coordinates.
qreal topEdge(const QList<QRectF> &frames)
{
    qreal top = 0;
    // The first frame seeds the maximum in place of the initial 0, so a desktop wholly below zero
    // keeps its real edge: tops of -100 and -50 give -50.
    for (qsizetype i = 0; i < frames.size(); ++i)
        top = i == 0 ? maxY(frames.at(i)) : std::max(top, maxY(frames.at(i)));
    return top;
}

}  // namespace

QRectF flipAccessibilityRect(const QRectF &anchor, const QList<QRectF> &frames)
{
    // The height is subtracted too, because the rectangle's origin moves from its upper to its
    // lower corner. With the top edge at 1080, an anchor at y 100 and 20 high lands at 960 and
    // reaches up to 980, still 100 below the edge.
    return QRectF(anchor.x(), topEdge(frames) - anchor.y() - anchor.height(), anchor.width(), anchor.height());
}

int nearestScreenIndex(QPointF point, const QList<QRectF> &frames)
{
    // An empty list also gives 0, which is no valid index then; callers must test for that
    // themselves.
    if (frames.size() <= 1)
        return 0;
    auto distance = [point](const QRectF &frame) {
        const qreal dx = point.x() < frame.left()    ? frame.left() - point.x()
                         : point.x() > frame.right() ? point.x() - frame.right()
                                                     : 0;
        const qreal dy = point.y() < frame.top()   ? frame.top() - point.y()
                         : point.y() > maxY(frame) ? point.y() - maxY(frame)
                                                   : 0;
        // The squared distance sorts like the distance itself and saves the root: 30 to the side
        // and 40 above scores 2500.
        return dx * dx + dy * dy;
    };
    int best = 0;
    qreal bestScore = distance(frames.at(0));
    for (int i = 1; i < frames.size(); ++i) {
        if (const qreal score = distance(frames.at(i)); score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

int indicatorScreenIndex(const std::optional<QRectF> &anchor, const QList<QRectF> &frames, int fallback, QPointF mouse)
{
    if (frames.isEmpty())
        return 0;
    // The clamp needs the empty check above: with no frames its upper bound would be -1, below the
    // lower one, which std::clamp does not allow.
    if (!anchor)
        return indexHolding(frames, mouse).value_or(std::clamp(fallback, 0, int(frames.size()) - 1));
    const QRectF flipped = flipAccessibilityRect(*anchor, frames);
    const QPointF centre = flipped.center();
    if (const std::optional<int> index = indexHolding(frames, centre))
        return *index;
    int best = 0;
    qreal bestArea = overlapArea(frames.at(0), flipped);
    for (int i = 1; i < frames.size(); ++i) {
        // The strict comparison leaves an equal overlap with the earlier display.
        if (const qreal area = overlapArea(frames.at(i), flipped); area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    // An area of 0 means the anchor touches no display, or has no width or height, as a bare caret
    // may. Distance from its centre decides in both cases.
    return bestArea > 0 ? best : nearestScreenIndex(centre, frames);
}

std::optional<int> indicatorScreen(const std::optional<QRectF> &anchor, const QList<QRectF> &frames, QPointF mouse)
{
    if (frames.isEmpty())
        return std::nullopt;
    return indicatorScreenIndex(anchor, frames, 0, mouse);
}

QPointF floatingIndicatorOrigin(const std::optional<QRectF> &anchor, const QList<QRectF> &frames,
                                const QList<QRectF> &usableAreas, std::optional<int> mainIndex, QPointF mouse,
                                qreal panelWidth)
{
    // The index is chosen from the frames but used on the usable areas, so lists of different
    // length are treated like having no screens.
    if (frames.isEmpty() || usableAreas.size() != frames.size())
        return QPointF(0, 0);
    int index = 0;
    if (anchor) {
        index = indicatorScreenIndex(anchor, frames, 0, mouse);
    } else if (const std::optional<int> underMouse = indexHolding(frames, mouse)) {
        index = *underMouse;
    } else if (mainIndex && *mainIndex >= 0 && *mainIndex < frames.size()) {
        index = *mainIndex;
    }
    const QRectF &usable = usableAreas.at(index);
    // Half the panel's width turns the centre into a left edge: an area from 0 to 1920 and a panel
    // 300 wide give x = 810.
    return QPointF(usable.center().x() - panelWidth / 2, usable.top() + 80);
}

namespace {

// The displays in up coordinates, with the top edge they were flipped against.
struct UpLayout {
    QList<QRectF> frames;
    QList<QRectF> usableAreas;
    qreal top = 0;

    QRectF up(const QRect &qt) const { return QRectF(qt.x(), top - qt.y() - qt.height(), qt.width(), qt.height()); }
};

UpLayout upLayout(const QList<ScreenInfo> &screens)
{
    UpLayout layout;
    // The top has to be final before the second loop, since up() subtracts from it. Two displays
    // starting at y 0, 1080 and 1440 high, flip against 1440, so the shorter one's lower edge sits
    // at 360.
    for (const ScreenInfo &screen : screens)
        layout.top = std::max(layout.top, qreal(screen.frame.y() + screen.frame.height()));
    for (const ScreenInfo &screen : screens) {
        layout.frames.append(layout.up(screen.frame));
        layout.usableAreas.append(layout.up(screen.usableArea));
    }
    return layout;
}

// The pointer's pixel row y covers [y, y + 1) downwards, that is [top - y - 1, top - y) upwards:
// taking its lower edge keeps the topmost row on its display under half-open containment.
QPointF upMouse(const UpLayout &layout, QPoint mouse) { return QPointF(mouse.x(), layout.top - mouse.y() - 1); }

// The result still grows downwards. indicatorScreenIndex flips it, and a flip here as well would
// mirror the anchor twice.
std::optional<QRectF> logicalAnchor(const QList<ScreenInfo> &screens, const std::optional<QRect> &anchor)
{
    if (!anchor)
        return std::nullopt;
    return toLogical(screens, QRectF(*anchor));
}

// Whether the pointer decides the display: only without an anchor and with a choice to make. The
// pointer and the active window are round trips to the display server, asked only when needed.
bool pointerDecides(const std::optional<QRectF> &anchor, const UpLayout &layout)
{
    return !anchor && layout.frames.size() > 1;
}

}  // namespace

std::optional<ScreenInfo> ScreenLocator::indicatorScreen(const std::optional<QRect> &anchor) const
{
    const QList<ScreenInfo> screens = m_screens.screens();
    if (screens.isEmpty())
        return std::nullopt;
    const UpLayout layout = upLayout(screens);
    const std::optional<QRectF> upAnchor = logicalAnchor(screens, anchor);
    // The default point has no effect: an anchor takes precedence over the mouse, and with a
    // single display the index is 0 wherever the pointer is.
    const QPointF mouse = pointerDecides(upAnchor, layout) ? upMouse(layout, m_screens.cursorPosition()) : QPointF();
    // The namespace is spelled out because the method of the same name hides the free function
    // here.
    if (const std::optional<int> index = parlendo::indicatorScreen(upAnchor, layout.frames, mouse))
        return screens.at(*index);
    const std::optional<int> main = m_screens.mainScreenIndex();
    return main && *main >= 0 && *main < screens.size() ? screens.at(*main) : screens.first();
}

QPoint ScreenLocator::floatingIndicatorPosition(const std::optional<QRect> &anchor, QSize panel) const
{
    const QList<ScreenInfo> screens = m_screens.screens();
    const UpLayout layout = upLayout(screens);
    const std::optional<QRectF> upAnchor = logicalAnchor(screens, anchor);
    QPointF mouse;
    std::optional<int> main;
    if (pointerDecides(upAnchor, layout)) {
        mouse = upMouse(layout, m_screens.cursorPosition());
        // The main display matters only when the pointer lies on none, so that query is saved
        // otherwise.
        if (!indexHolding(layout.frames, mouse))
            main = m_screens.mainScreenIndex();
    }
    const QPointF origin =
        floatingIndicatorOrigin(upAnchor, layout.frames, layout.usableAreas, main, mouse, panel.width());
    // Turns the bottom-left corner into the top-left one Qt expects: with the top at 1080, an
    // origin at y 120 and a panel 60 high, y is 900. Rounding matters because centring an odd
    // width gives half pixels.
    return QPoint(int(std::lround(origin.x())), int(std::lround(layout.top - origin.y() - panel.height())));
}

}  // namespace parlendo
