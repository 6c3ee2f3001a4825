#pragma once

#include "app/pagecatalog.h"
#include "core/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <chrono>
#include <memory>
#include <optional>

class QQmlApplicationEngine;

namespace parlendo {

class AppMenu;
class AppServices;
class KeyboardUse;
class MainWindowModel;
class PageServices;
class RecordingStatus;
class SidebarModel;
class TrayMenu;

// The running app around the services: the tray menu, the main window with its model, and the
// start-up order. The window's content follows onboardingCompleted; each show after a close is a
// new window (fresh state) and, like the onboarding's completion, a new appearance of the main
// view (warm-up, then the view's own appearance steps); un-minimising is not. Without a tray host
// closing the window minimises it, so the app stays reachable. Needs a QApplication. GUI thread.
class AppShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayAvailableChanged)
    Q_PROPERTY(parlendo::PageCatalog *pages READ pages CONSTANT)
public:
    explicit AppShell(AppServices &services, QObject *parent = nullptr);
    ~AppShell() override;

    // Start-up: the services' first step, the stores' start-up notices (each shown once), the tray and
    // the main window, then, once the window's first frame is on screen (or a second later at the
    // latest), the launch steps: permissions, system observers, translator.
    bool start();

    // Shows, raises and activates the main window; a startup id stamps the activation with the
    // user's action time.
    void openMainWindow(const QByteArray &startupId = {});
    // Like the menu's quit row: defaults written, then the event loop ends.
    void quit();

    bool trayAvailable() const { return m_trayAvailable; }
    QQuickWindow *window() const { return m_window; }
    MainWindowModel &mainModel() { return *m_mainModel; }
    PageCatalog *pages() const { return m_pages.get(); }

    // From the window: whether a close may hide it (false: it was minimised instead).
    Q_INVOKABLE bool closeRequested();
    // From the header button: the app menu at a point of the screen.
    Q_INVOKABLE void openMenu(qreal globalX, qreal globalY);

signals:
    void trayAvailableChanged();

private:
    bool createWindow();
    void runLaunchStepsAfterFirstFrame();
    void runLaunchSteps();
    // The dashboard's appearance with the page switch, and the session texts it shows.
    void connectDashboard();
    void onWindowVisibleChanged(bool visible);
    void onOnboardingCompletedChanged();
    void mainViewAppeared();
    void refreshTrayAvailable();
    void showStartupNotices();

    AppServices &m_services;
    std::unique_ptr<RecordingStatus> m_status;
    std::unique_ptr<MainWindowModel> m_mainModel;
    std::unique_ptr<SidebarModel> m_sidebar;
    std::unique_ptr<PageServices> m_pageServices;
    std::unique_ptr<AppMenu> m_menu;
    std::unique_ptr<TrayMenu> m_tray;
    std::unique_ptr<PageCatalog> m_pages;
    std::unique_ptr<KeyboardUse> m_keyboard;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::optional<Scheduler::TaskId> m_launchStepsFallback;
    bool m_launchStepsRun = false;
    bool m_trayAvailable = false;
    bool m_shownBefore = false;
};

}  // namespace parlendo
