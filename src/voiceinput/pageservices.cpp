/*
 * Forwards the session's levels to a signal while the page is shown, and passes the services
 * object to QML through a dynamic property of the engine. The property must be set before QML
 * first asks for the singleton, because create() finds the object there.
 */
#include "voiceinput/pageservices.h"

#include "voiceinput/voiceinputsession.h"

#include <QPointer>
#include <QQmlEngine>

void qml_register_types_ParlendoAi_VoiceInput();

namespace parlendo {

namespace {

constexpr char kEngineProperty[] = "parlendoPageServices";

}  // namespace

PageServices::PageServices(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {}

void PageServices::voiceInputPageAppeared()
{
    // The session keeps the handler and may outlive this object; the guarded pointer then turns
    // null.
    QPointer<PageServices> self(this);
    m_services.session.setAudioLevelHandler([self](float level) {
        if (self)
            emit self->audioLevel(level);
    });
}

void PageServices::voiceInputPageDisappeared()
{
    m_services.session.setAudioLevelHandler([](float) {});
    // A last zero keeps listeners from staying at the last level heard.
    emit audioLevel(0);
}

PageServices *PageServices::create(QQmlEngine *engine, QJSEngine *)
{
    auto *services = qobject_cast<PageServices *>(engine->property(kEngineProperty).value<QObject *>());
    // QML would otherwise take ownership of the returned singleton and delete it with the engine.
    if (services)
        QQmlEngine::setObjectOwnership(services, QQmlEngine::CppOwnership);
    return services;
}

void providePagesToQml(QQmlEngine &engine, PageServices &services)
{
    // A static library's QML types are linked only when referenced.
    volatile auto registration = &qml_register_types_ParlendoAi_VoiceInput;
    Q_UNUSED(registration);
    engine.setProperty(kEngineProperty, QVariant::fromValue<QObject *>(&services));
    engine.addImportPath(QStringLiteral("qrc:/"));
}

}  // namespace parlendo
