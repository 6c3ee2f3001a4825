#include "app/traymenu.h"

#include "app/appmenu.h"
#include "app/symbolicons.h"

#include <QCursor>
#include <QMenu>

namespace parlendo {

namespace {

QIcon trayIcon()
{
    SymbolImageProvider symbols;
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(
            QPixmap::fromImage(symbols.requestImage(QStringLiteral("mic.fill?#5a57d6"), nullptr, QSize(size, size))));
    return icon;
}

}  // namespace

TrayMenu::TrayMenu(AppMenu &menu, QObject *parent) : QObject(parent), m_appMenu(menu), m_menu(std::make_unique<QMenu>())
{
    m_icon.setIcon(trayIcon());
    m_icon.setToolTip(QStringLiteral("ParlendoAi"));
    m_icon.setContextMenu(m_menu.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayMenu::rebuild);
    connect(&m_appMenu, &AppMenu::rowsChanged, this, &TrayMenu::refreshOpenMenu);
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayMenu::onActivated);
}

TrayMenu::~TrayMenu() { m_icon.hide(); }

void TrayMenu::showIcon() { m_icon.show(); }

void TrayMenu::hideIcon() { m_icon.hide(); }

void TrayMenu::popup(const QPoint &globalPosition) { m_menu->popup(globalPosition); }

void TrayMenu::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu opens by itself; every other click opens it too.
    if (reason != QSystemTrayIcon::Context)
        m_menu->popup(QCursor::pos());
}

// In place, so the open menu neither closes nor loses the row under the pointer; separators are
// actions too, so the rows and the actions pair one to one.
void TrayMenu::refreshOpenMenu()
{
    if (!m_menu->isVisible())
        return;
    const QList<AppMenuRow> rows = m_appMenu.rows();
    const QList<QAction *> actions = m_menu->actions();
    if (rows.size() != actions.size()) {
        rebuild();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != AppMenuRow::Kind::divider)
            actions[i]->setText(rows[i].text);
    }
}

void TrayMenu::rebuild()
{
    m_menu->clear();
    for (const AppMenuRow &row : m_appMenu.rows()) {
        switch (row.kind) {
        case AppMenuRow::Kind::divider:
            m_menu->addSeparator();
            break;
        case AppMenuRow::Kind::label:
            m_menu->addAction(row.text)->setEnabled(false);
            break;
        case AppMenuRow::Kind::button:
        case AppMenuRow::Kind::toggle: {
            QAction *action = m_menu->addAction(row.text);
            action->setCheckable(row.kind == AppMenuRow::Kind::toggle);
            action->setChecked(row.checked);
            const AppMenuRow::Action which = row.action;
            // Queued: the menu closes before the action opens windows or quits.
            connect(
                action, &QAction::triggered, this, [this, which] { m_appMenu.trigger(which); }, Qt::QueuedConnection);
            break;
        }
        }
    }
}

}  // namespace parlendo
