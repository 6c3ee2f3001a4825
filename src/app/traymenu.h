#pragma once

#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace parlendo {

class AppMenu;

// The app menu as a tray icon ("mic.fill") with a pop-up menu: any click on the icon opens it, and
// the window's header button opens the same menu where there is no tray host. The rows are built
// afresh each time the menu opens, and an open menu's texts follow their rows. Needs a QApplication. GUI thread only; `menu` must outlive it.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    explicit TrayMenu(AppMenu &menu, QObject *parent = nullptr);
    ~TrayMenu() override;

    void showIcon();
    void hideIcon();
    void popup(const QPoint &globalPosition);

private:
    void rebuild();
    void refreshOpenMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    AppMenu &m_appMenu;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon m_icon;
};

}  // namespace parlendo
