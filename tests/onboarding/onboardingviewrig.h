#pragma once

// The onboarding's QML views in a window of their own, bound to a model over the doubles, with the
// services every view binds to (settings, localisation following the interface language, theme
// colours). Offscreen for the view tests, under Xvfb for the screenshots.
#include "app/qmlservices.h"
#include "onboarding/onboardingqml.h"
#include "onboardingtestenv.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace parlendo::test {

class OnboardingViewRig {
public:
    explicit OnboardingViewRig(AppInterfaceLanguage language = AppInterfaceLanguage::english)
    {
        QObject::connect(&rig.settings, &ASRSettings::interfaceLanguageChanged, &localizer,
                         [this] { localizer.setLocale(resolvedLocale(rig.settings.interfaceLanguage())); });
        rig.settings.setInterfaceLanguage(language);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        provideToQml(m_engine, {&rig.settings, &localizer, &colors});
    }
    ~OnboardingViewRig()
    {
        delete m_view;
        m_window.reset();
    }

    // Loads a file of the module into a shown window; an empty text when it loaded, else the errors.
    QString load(const QString &file, QSize size, const QVariantMap &properties = {})
    {
        QQmlComponent component(&m_engine, onboardingQml(file));
        if (!component.isReady())  // Qt 6.4 crashes creating from a component in error
            return component.errorString();
        QObject *object = component.createWithInitialProperties(properties);
        m_view = qobject_cast<QQuickItem *>(object);
        if (!m_view)
            return component.errorString();
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::white);
        m_window->resize(size);
        m_view->setParentItem(m_window->contentItem());
        m_view->setSize(size);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return QStringLiteral("the window was not exposed");
        return {};
    }
    QString loadOnboarding(QSize size = {620, 560})
    {
        rig.makeModel();
        return load(QStringLiteral("OnboardingView.qml"), size,
                    {{QStringLiteral("model"), QVariant::fromValue<QObject *>(rig.model.get())}});
    }

    QQuickItem *view() const { return m_view; }
    QQuickWindow &window() { return *m_window; }
    // The item of that name anywhere in the visual tree (list delegates too).
    QQuickItem *item(const QString &objectName) const { return find(m_view, objectName); }
    static QQuickItem *find(QQuickItem *root, const QString &objectName)
    {
        if (!root || root->objectName() == objectName)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = find(child, objectName))
                return found;
        }
        return nullptr;
    }
    // Every text drawn by a visible item, in tree order.
    QStringList visibleTexts() const
    {
        QStringList texts;
        collect(m_view, texts);
        return texts;
    }
    void setLanguage(AppInterfaceLanguage language)
    {
        rig.settings.setInterfaceLanguage(language);
        QCoreApplication::processEvents();
    }

    OnboardingRig rig;
    Localizer localizer{resolvedLocale(rig.settings.interfaceLanguage())};
    ThemeColors colors{rig.settings};

private:
    static void collect(QQuickItem *item, QStringList &texts)
    {
        if (!item || !item->isVisible())
            return;
        const QVariant text = item->property("text");
        if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
            texts << text.toString();
        for (QQuickItem *child : item->childItems())
            collect(child, texts);
    }

    QQmlEngine m_engine;
    QQuickItem *m_view = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
};

}  // namespace parlendo::test
