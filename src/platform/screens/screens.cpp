#include "platform/screens/screens.h"

namespace parlendo {

namespace {

// The first display whose native frame holds the point (maximum edges excluded).
const ScreenInfo *holding(const QList<ScreenInfo> &screens, QPointF nativePoint)
{
    for (const ScreenInfo &screen : screens) {
        const QRect native = screen.nativeFrame();
        if (screen.devicePixelRatio > 0 && nativePoint.x() >= native.left()
            && nativePoint.x() < native.left() + native.width() && nativePoint.y() >= native.top()
            && nativePoint.y() < native.top() + native.height())
            return &screen;
    }
    return nullptr;
}

QPointF scaled(const ScreenInfo &screen, QPointF nativePoint)
{
    const QPointF origin = screen.frame.topLeft();
    return origin + (nativePoint - origin) / screen.devicePixelRatio;
}

}  // namespace

QRect ScreenInfo::nativeFrame() const
{
    return QRect(frame.topLeft(), (QSizeF(frame.size()) * devicePixelRatio).toSize());
}

QPointF toLogical(const QList<ScreenInfo> &screens, QPointF nativePoint)
{
    const ScreenInfo *screen = holding(screens, nativePoint);
    return screen ? scaled(*screen, nativePoint) : nativePoint;
}

QRectF toLogical(const QList<ScreenInfo> &screens, const QRectF &nativeRect)
{
    // The display holding the top-left corner scales the whole rectangle, so a field that hangs
    // over a display's edge keeps its shape.
    const ScreenInfo *screen = holding(screens, nativeRect.topLeft());
    if (!screen)
        return nativeRect;
    return QRectF(scaled(*screen, nativeRect.topLeft()), nativeRect.size() / screen->devicePixelRatio);
}

}  // namespace parlendo
