#pragma once

// The settings page in a window of its own over the model's doubles, with the services the app
// hands every view (settings, localisation, colours, the shell's theme), for the QML tests
// offscreen and under Xvfb.
#include "app/qmlservices.h"
#include "quickitems.h"
#include "preferences/preferencesqml.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "settingstestenv.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace parlendo::test {

class SettingsPageWindow : public SettingsEnv {
public:
    explicit SettingsPageWindow(AppSupportedLocale locale = AppSupportedLocale::en, QSize size = {760, 1000})
        : localizer(locale)
    {
        provideToQml(m_engine, {&settings, &localizer, &colors});
        m_window.resize(size);
    }
    ~SettingsPageWindow() { delete m_page; }

    // Loads the page into the window, over `model` or else the doubles' model; an empty text when
    // it loaded, else the errors.
    QString load(SettingsView *model = nullptr)
    {
        m_window.setColor(settings.appearance() == AppearanceMode::dark ? QColor(0x1e, 0x1e, 0x20)
                                                                        : QColor(0xf5, 0xf5, 0xf7));
        QQmlComponent component(&m_engine, preferencesQml(QStringLiteral("SettingsPage.qml")));
        if (!component.isReady())  // Qt 6.4 crashes creating from a component in error
            return component.errorString();
        QObject *object = component.createWithInitialProperties(
            {{QStringLiteral("view"), QVariant::fromValue<QObject *>(model ? model : &view)}});
        m_page = qobject_cast<QQuickItem *>(object);
        if (!m_page)
            return component.errorString();
        m_page->setParentItem(m_window.contentItem());
        m_page->setSize(m_window.size());
        return {};
    }
    // Unloads the page, as leaving it does.
    void unload()
    {
        delete m_page;
        m_page = nullptr;
    }

    QQuickItem *item(const char *objectName) const { return findQuickItem(m_page, QLatin1String(objectName)); }
    QQuickItem *pageItem() const { return m_page; }
    QQuickWindow &window() { return m_window; }

    Localizer localizer;
    ThemeColors colors{settings};
    SettingsView view{services()};

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQuickItem *m_page = nullptr;
};

}  // namespace parlendo::test
