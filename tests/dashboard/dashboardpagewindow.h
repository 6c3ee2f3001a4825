#pragma once

// The dashboard page in a window of its own over the page model's doubles, with the services the
// app hands every view (settings, localisation, colours, the shell's theme), for the QML tests
// offscreen and under Xvfb.
#include "app/qmlservices.h"
#include "quickitems.h"
#include "dashboardtestenv.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/localizer.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace parlendo::test {

class DashboardPageWindow : public DashboardEnv {
public:
    explicit DashboardPageWindow(AppSupportedLocale locale = AppSupportedLocale::en, QSize size = {860, 1180})
        : localizer(locale)
    {
        provideToQml(m_engine, {&settings, &localizer, &colors});
        m_window.resize(size);
        m_window.setColor(QColor(0xf5, 0xf5, 0xf7));
    }
    ~DashboardPageWindow() { delete m_page; }

    // Loads the page into the window, over `model` or else the doubles' page; an empty text when
    // it loaded, else the errors.
    QString load(DashboardPage *model = nullptr)
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/ParlendoAi/Dashboard/DashboardPage.qml")));
        if (!component.isReady())  // Qt 6.4 crashes creating from a component in error
            return component.errorString();
        QObject *object = component.createWithInitialProperties(
            {{QStringLiteral("dashboard"), QVariant::fromValue<QObject *>(model ? model : &page)}});
        m_page = qobject_cast<QQuickItem *>(object);
        if (!m_page)
            return component.errorString();
        m_page->setParentItem(m_window.contentItem());
        m_page->setSize(m_window.size());
        return {};
    }

    // Takes the loaded page out of the window, for a load that follows.
    void unload()
    {
        delete m_page;
        m_page = nullptr;
    }

    QQuickItem *item(const char *objectName) const { return findQuickItem(m_page, QLatin1String(objectName)); }
    QQuickItem *pageItem() const { return m_page; }
    QQuickWindow &window() { return m_window; }
    QQmlEngine &engine() { return m_engine; }

    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    Localizer localizer;
    ThemeColors colors{settings};

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQuickItem *m_page = nullptr;
};

}  // namespace parlendo::test
