/*
 * Registers three singleton types once per process, while each engine carries its own objects as
 * dynamic properties under the same names. When QML first asks an engine for a singleton, the
 * factory reads that engine's property, so provideToQml must run before the engine loads a view
 * that uses one.
 */
#include "app/qmlservices.h"

#include "app/symbolicons.h"
#include "settings/asrsettings.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"

#include <QQmlEngine>

void qml_register_types_ParlendoAi_App();

namespace parlendo {

namespace {

constexpr char kUri[] = "ParlendoAi.Services";

template <typename T>
void registerEngineSingleton(const char *name)
{
    // The lambda keeps the pointer, not a copy of the text, so the name must be a string literal
    // or live as long.
    qmlRegisterSingletonType<T>(kUri, 1, 0, name, [name](QQmlEngine *engine, QJSEngine *) -> QObject * {
        QObject *object = engine->property(name).value<QObject *>();
        // Without this the engine would own the singleton and delete it on its way out.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    });
}

void registerOnce()
{
    static const bool registered = [] {
        // A static library's QML types are linked only when referenced.
        volatile auto registration = &qml_register_types_ParlendoAi_App;
        Q_UNUSED(registration);
        registerEngineSingleton<ASRSettings>("Settings");
        registerEngineSingleton<Localizer>("Localizer");
        registerEngineSingleton<ThemeColors>("ThemeColors");
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

void provideToQml(QQmlEngine &engine, const QmlServices &services)
{
    registerOnce();
    // Pages of other modules import ParlendoAi.App (the theme, the symbols) from the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setProperty("Settings", QVariant::fromValue<QObject *>(services.settings));
    engine.setProperty("Localizer", QVariant::fromValue<QObject *>(services.localizer));
    engine.setProperty("ThemeColors", QVariant::fromValue<QObject *>(services.colors));
    // The engine takes ownership of the provider, hence a new one for each.
    engine.addImageProvider(QLatin1String(SymbolImageProvider::kProviderId), new SymbolImageProvider);
}

}  // namespace parlendo
