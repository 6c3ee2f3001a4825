#pragma once

#include <QObject>

#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace parlendo {

class ASRSettings;
class Clipboard;
class Localizer;
class Scheduler;
class ThemeColors;
class VoiceInputSession;

// What the voice-input and debug-log pages reach of the app, made once by the app shell and handed
// to QML as the singleton PageServices of ParlendoAi.VoiceInput (providePagesToQml). The pages'
// own models come and go with the pages; this object outlives them. GUI thread only; the services
// must outlive it.
class PageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Whether a Whisper model's file is present, by model id.
    using ModelPresence = std::function<bool(const QString &modelId)>;
    struct Services {
        VoiceInputSession &session;
        Clipboard &clipboard;
        Scheduler &scheduler;
        ASRSettings &settings;
        Localizer &localizer;
        ThemeColors &colors;
        ModelPresence whisperModelPresent;
    };

    explicit PageServices(Services services, QObject *parent = nullptr);

    const Services &services() const { return m_services; }

    // The voice-input page's appearance and disappearance, run by the shell's page switch (the
    // old page's disappearance before the new page's appearance): while the page is shown the
    // session's levels arrive as audioLevel; afterwards the session's level callback does nothing.
    void voiceInputPageAppeared();
    void voiceInputPageDisappeared();

    // The instance the engine was given (QML's singleton factory).
    static PageServices *create(QQmlEngine *engine, QJSEngine *);

signals:
    void audioLevel(float level);

private:
    Services m_services;
};

// Hands the pages' services to an engine; the object must outlive the engine. Also lets the
// engine find the resource-bundled QML modules (ParlendoAi.VoiceInput, ParlendoAi.App).
void providePagesToQml(QQmlEngine &engine, PageServices &services);

}  // namespace parlendo
