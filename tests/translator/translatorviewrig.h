/*
 * Builds the translator's real services on a back end that a test plays by hand. A streaming
 * request passes from the translation service through the correction service to the scripted back
 * end, which appends it with its callbacks to the rig's list; the test then calls those callbacks
 * by index, in whatever order it needs. Members are declared in the order they depend on one
 * another, and the request list comes before the services that use it. The rig also points the
 * data folder at a temporary directory, so model files can be made and deleted freely.
 */
#pragma once

#include "app/qmlservices.h"
#include "correction/correctionmodelstorage.h"
#include "correction/fake/fakecorrectionbackend.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "session/context/appnotifier.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "translator/translatorpanelcontroller.h"
#include "translator/translatorviewmodel.h"
#include "translatortestenv.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <memory>

namespace parlendo::test {

// A back end that keeps every streaming request, so a test can stream and answer any of them.
class ScriptedTranslationBackend final : public CorrectionBackendProtocol {
public:
    // Keeps a reference: the list belongs to the rig and has to outlive the back end. Requests
    // therefore stay in it even when a back end is replaced.
    explicit ScriptedTranslationBackend(QList<FakeCorrectionBackend::Pending> &log) : m_log(log) {}
    // Completes within the call, so a test never has to wait for a load.
    void loadModel(Completion done) override { done({}); }
    // Answered at once and not logged, so the list counts streaming requests alone.
    void correct(const CorrectionRequest &, TextCompletion done) override { done(QString()); }
    void correctStreaming(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done) override
    {
        // Keeps copies of both callbacks and calls neither, so the run stays open until the test
        // answers it.
        m_log.append({FakeCorrectionBackend::Pending::Kind::streaming, request, {}, onChunk, done});
    }
    // Does not end the open request. A test can so let a cancelled run deliver late, or fail
    // whenever it chooses.
    void cancelGeneration() override { ++cancelCalls; }
    void classifyScene(const QString &, TextCompletion done) override { done(QString()); }
    void unloadModel() override {}
    int cancelCalls = 0;

private:
    QList<FakeCorrectionBackend::Pending> &m_log;
};

// The translator's services over the real translation and correction services, the scripted back
// end, an in-memory clipboard, the virtual clock and a temporary data folder holding a GGUF file
// for the selected model.
struct TranslatorViewRig {
    static inline const QString kModel = QStringLiteral("qwen2.5-1.5b-q4");

    TranslatorViewRig()
    {
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        // Comes before installModel(), so that the model file lands in the temporary folder.
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        env.settings.setCorrectionModelId(kModel);
        env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);
        installModel(kModel);
    }
    // The variable belongs to the whole process, so the old value is put back for the tests that
    // follow.
    ~TranslatorViewRig() { qputenv("XDG_DATA_HOME", m_oldDataHome); }

    static void touchFile(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        // Opening for writing creates an empty file, or empties one that exists; the destructor
        // closes it.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
    static void installModel(const QString &id) { touchFile(ggufModelPath(id)); }

    TranslatorViewModel::Services services() { return {env.settings, translator, clipboard, env.scheduler, notifier}; }
    ScriptedTranslationBackend *backend() const
    {
        // The cast holds because the factory below makes no other kind of back end.
        return static_cast<ScriptedTranslationBackend *>(correction.currentBackend());
    }
    // An entry stays in the list after its answer, so a piece can be sent even to a run that has
    // ended. The index is not checked.
    void stream(int n, const QString &piece) { generations[n].onChunk(piece); }
    void answer(int n, const Result<QString> &result) { generations[n].done(result); }

    QTemporaryDir m_home;
    QByteArray m_oldDataHome;
    TranslatorTestEnv env;
    // Declared before `correction`, whose back ends refer to it, so it is destroyed after them.
    QList<FakeCorrectionBackend::Pending> generations;  // every streaming request, in order
    TextCorrectionService correction{env.settings, env.scheduler,
                                     [this](CorrectionBackend, const QString &) {
                                         // Whatever back end and model the settings name, the
                                         // scripted one is made.
                                         return std::make_unique<ScriptedTranslationBackend>(generations);
                                     },
                                     TextCorrectionService::storagePresence(false)};
    TranslatorService translator{env.settings, correction};
    FakeClipboard clipboard;
    AppNotifier notifier;
    FakeAccessibility accessibility;
    Localizer localizer{AppSupportedLocale::en};
    ThemeColors colors{env.settings};

    // Hands an engine the app's services the views draw with (the shell's theme reads them).
    void provideShell(QQmlEngine &engine) { provideToQml(engine, {&env.settings, &localizer, &colors}); }
    TranslatorPanelController::Hooks panelHooks()
    {
        // The hook captures the rig, which therefore has to outlive a controller that uses it.
        TranslatorPanelController::Hooks hooks;
        hooks.prepareEngine = [this](QQmlEngine &engine) { provideShell(engine); };
        return hooks;
    }
};

}  // namespace parlendo::test
