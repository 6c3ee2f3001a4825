#pragma once

#include <QRect>
#include <QRegion>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace parlendo {

// A borderless panel above every other window, on every desktop, in no task bar and never
// focused: what the recording indicators draw in. It is placed and raised by its owner at every
// show. Geometry is in Qt's coordinates (y down). GUI thread only.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;

    // Fills the panel with the QML file at `source` (a resource URL), created with `properties`
    // as its initial properties. Once, before the first show; a file that fails to load leaves the
    // panel empty and says why on standard error.
    virtual void setContent(const QUrl &source, const QVariantMap &properties) = 0;

    virtual void setGeometry(const QRect &geometry) = 0;
    virtual QRect geometry() const = 0;

    // Fades go through the content: window opacity would need a compositing manager.
    virtual void setContentOpacity(qreal opacity) = 0;
    virtual qreal contentOpacity() const = 0;

    // What the panel draws, in its own coordinates. Without a compositing manager X shows an ARGB
    // window's transparent pixels black, so there the panel is cut to this region; with one the
    // whole panel shows and transparency does the rest.
    virtual void setMask(const QRegion &region) = 0;

    // Asks a compositing manager never to unredirect the panel. It may otherwise do so for a window
    // that covers the whole display, and its transparency would be lost.
    virtual void keepComposited() = 0;

    // Maps the panel and raises it above every other window (checking again for a compositor).
    virtual void showAndRaise() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

// Whether clicks stop at the panel or pass through it to the window beneath.
enum class OverlayInput { clickable, clickThrough };

// Makes overlay panels. GUI thread only.
class OverlayWindows {
public:
    virtual ~OverlayWindows() = default;
    virtual std::unique_ptr<OverlayWindow> create(OverlayInput input) = 0;
};

}  // namespace parlendo
