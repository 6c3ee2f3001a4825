#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

class QQmlEngine;

namespace parlendo {

// The floating translator's window: frameless, above other windows, able to take the keyboard
// while another application stays in front. A normal window, not a utility one: some window
// managers hide utility windows while their application is inactive.
//
// On X11 each show first marks the window skip-taskbar and skip-pager (the window manager drops
// these when it is hidden) and puts it on every desktop when pinned, else on the current one;
// activation claims the triggering key's server time, since the last event our own connection saw
// is stale while the user types elsewhere and focus-stealing prevention would refuse it. Without a
// compositing manager the window is cut to its rounded card. GUI thread only.
class TranslatorPanelWindow final : public QQuickWindow {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 16;

    explicit TranslatorPanelWindow(QQmlEngine &engine);
    ~TranslatorPanelWindow() override;

    // Fills the window with the QML file at `source`, created with `properties`; the content keeps
    // the window's width and reports its own height. Nothing (and a line on standard error) when
    // the file does not load.
    void setContent(const QUrl &source, const QVariantMap &properties);
    QQuickItem *content() const { return m_content; }
    // The height the content needs at the window's current width.
    qreal contentHeight() const;

    // Shows, raises and activates the window, claiming `userTime` (an X server time, 0 for none).
    void showPanel(bool pinned, quint32 userTime);
    // Moves the shown window to every desktop (pinned) or to the current one.
    void applyPinned(bool pinned);

signals:
    // The window lost the keyboard focus while shown.
    void deactivated();
    void resized(const QSize &size);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Whether the X server's keyboard focus is this window.
    bool holdsInputFocus() const;
    void markSkipTaskbarAndPager();
    void setDesktop(bool pinned);
    void claimUserTime(quint32 time);
    void updateMask();

    QQmlEngine &m_engine;
    QPointer<QQuickItem> m_content;
    bool m_compositor = false;
};

}  // namespace parlendo
