/*
 * Wires the history models, settings and theme to a QML engine and shows the page they feed.
 * Entries added to the store reach the page through the list model and the view, which is handed
 * over as the page's "history" property. Tests call load() first and use the page's items only
 * once it has returned an empty text. Clock, clipboard, defaults and file chooser are fakes that
 * the test drives through the public members.
 */
#pragma once

// The history page in a window of its own, over a real store in a temporary folder, for the QML
// tests (offscreen and under Xvfb).
#include "app/qmlservices.h"
#include "core/fake/fakescheduler.h"
#include "dashboard/fake/fakesavefilechooser.h"
#include "dashboard/historylistmodel.h"
#include "dashboard/historyview.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/localizer.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

namespace parlendo {

class HistoryPageWindow {
public:
    explicit HistoryPageWindow(AppSupportedLocale locale, QSize size = {720, 520}) : m_localizer(locale)
    {
        // Has to happen before load(), as the page's bindings are evaluated while it is created.
        provideToQml(m_engine, {&settings, &m_localizer, &theme});
        m_window.resize(size);
    }
    // setParentItem() makes the window the visual parent, not the owner, so the page is deleted
    // here, while the engine and the view it uses still exist.
    ~HistoryPageWindow() { delete m_page; }

    // Loads the page into the window; an empty text when it loaded, else the errors.
    QString load()
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/ParlendoAi/Dashboard/HistoryPage.qml")));
        if (!component.isReady())  // Qt 6.4 crashes creating from a component in error
            return component.errorString();
        QObject *object =
            component.createWithInitialProperties({{QStringLiteral("history"), QVariant::fromValue<QObject *>(&view)}});
        // Null when creation failed, and also when the root object is no QQuickItem.
        m_page = qobject_cast<QQuickItem *>(object);
        if (!m_page)
            return component.errorString();
        m_page->setParentItem(m_window.contentItem());
        // Set once; the page does not follow a later resize of the window.
        m_page->setSize(m_window.size());
        return {};
    }

    // Needs a loaded page, since m_page is null before that; gives null when no item has the name.
    QQuickItem *item(const char *objectName) const { return m_page->findChild<QQuickItem *>(objectName); }
    QQuickItem *page() const { return m_page; }
    QQuickWindow &window() { return m_window; }

    QDateTime at(int dayOffset, int hour, int minute) const
    {
        return QDateTime(clock.wallNow().date().addDays(dayOffset), QTime(hour, minute));
    }
    // The result is dropped, so a failed insert shows only as a missing row.
    void add(const QString &text, const QDateTime &when) { (void)store.insert(HistoryEntry::make(text, when)); }

    QTemporaryDir dir;
    HistoryStore store{dir.filePath(QStringLiteral("history.sqlite"))};
    FakeClipboard clipboard;
    FakeScheduler clock;
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    ThemeColors theme{settings};
    FakeSaveFileChooser chooser;
    HistoryListModel list{store, clipboard, clock};
    HistoryView view{store, list, settings, chooser, clock};

private:
    Localizer m_localizer;
    // Declared after the objects it exposes to QML, so it is destroyed before them.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQuickItem *m_page = nullptr;
};

}  // namespace parlendo
