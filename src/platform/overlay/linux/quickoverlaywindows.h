#pragma once

#include "platform/overlay/overlaywindow.h"

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace parlendo {

// Whether a compositing manager runs on the X screen Qt uses: some client owns the selection
// _NET_WM_CM_S<screen>. False off X11.
bool isCompositorRunning();

// An override-redirect QQuickWindow: the window manager never sees it, so it is on every desktop,
// in no task bar, above a focused full-screen window once raised, and never focused (its type is a
// notification's, which wlroots compositors leave unfocused too). Its colour is transparent and
// its format has alpha before the native window exists, so X gives it an ARGB visual.
class QuickOverlayWindow final : public OverlayWindow {
public:
    QuickOverlayWindow(QQmlEngine &engine, OverlayInput input);
    ~QuickOverlayWindow() override;

    void setContent(const QUrl &source, const QVariantMap &properties) override;
    void setGeometry(const QRect &geometry) override;
    QRect geometry() const override;
    void setContentOpacity(qreal opacity) override;
    qreal contentOpacity() const override;
    void setMask(const QRegion &region) override;
    void keepComposited() override;
    void showAndRaise() override;
    void hide() override;
    bool isVisible() const override;

    QQuickWindow *window() const { return m_window.get(); }

private:
    void applyMask();

    QQmlEngine &m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_content = nullptr;  // owned by the window's content item
    QRegion m_mask;
    bool m_compositor = false;
};

// Makes QuickOverlayWindows sharing one QML engine, made with the first window.
class QuickOverlayWindows final : public OverlayWindows {
public:
    QuickOverlayWindows();
    ~QuickOverlayWindows() override;
    std::unique_ptr<OverlayWindow> create(OverlayInput input) override;

private:
    std::unique_ptr<QQmlEngine> m_engine;
};

}  // namespace parlendo
