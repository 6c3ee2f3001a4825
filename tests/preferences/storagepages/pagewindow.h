#pragma once

// A settings screen in a window of its own over the storage environment's real settings, for the
// QML tests (offscreen and under Xvfb).
#include "app/qmlservices.h"
#include "preferences/storagesheets.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "storagetestenv.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace parlendo::test {

class PageWindow {
public:
    PageWindow(StorageEnv &env, AppSupportedLocale locale, QSize size)
        : m_localizer(locale),
          m_theme(env.settings),
          m_sheets(env.settings, env.job, env.scheduler)
    {
        provideToQml(m_engine, {&env.settings, &m_localizer, &m_theme});
        provideStorageSheetsToQml(m_engine, m_sheets);
        m_window.resize(size);
        m_window.setColor(Qt::white);
    }
    ~PageWindow() { delete m_page; }

    // Loads a page of ParlendoAi.Preferences into the window; an empty text when it loaded, else
    // the errors.
    // A page whose required `model` property is `model`.
    QString loadOver(const QString &file, QObject *model)
    {
        return load(file, {{QStringLiteral("model"), QVariant::fromValue(model)}});
    }
    QString load(const QString &file, const QVariantMap &properties = {})
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/ParlendoAi/Preferences/") + file));
        if (!component.isReady())  // Qt 6.4 crashes creating from a component in error
            return component.errorString();
        m_page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!m_page)
            return component.errorString();
        m_page->setParentItem(m_window.contentItem());
        m_page->setSize(m_window.size());
        return {};
    }

    template <typename T = QQuickItem>
    T *item(const char *objectName) const
    {
        return m_page->findChild<T *>(QLatin1String(objectName));
    }
    QQuickItem *page() const { return m_page; }
    QQuickWindow &window() { return m_window; }
    ThemeColors &theme() { return m_theme; }

private:
    Localizer m_localizer;
    ThemeColors m_theme;
    StorageSheets m_sheets;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQuickItem *m_page = nullptr;
};

}  // namespace parlendo::test
