#pragma once

#include "core/scheduler.h"
#include "correction/correctionbackendprotocol.h"
#include "correction/sceneclassifier.h"
#include "correction/textcorrector.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace parlendo {

class ASRSettings;

// The one holder of the local language model: chooses the back end for the configured runtime and
// model (switching to the other runtime when only its files are present), keeps it, limits the
// time of corrections and classifications, rejects answers in which the model chats instead of
// correcting, and unloads the model 600 s after its last successful use (the back end stays and
// loads it again on its next use). Serves the final-text pipeline (correct), the translator
// (translateStream, cancelGeneration) and scene detection (classifyScene).
//
// Nothing here fails towards its caller; every answer comes on the GUI thread, never from inside
// the call. Time limits and the idle timer run on the scheduler. A time-out cancels the running
// generation and answers once the back end has let go of it. GUI thread only.
class TextCorrectionService final : public QObject, public TextCorrector, public SceneClassifier {
    Q_OBJECT
public:
    using BackendFactory =
        std::function<std::unique_ptr<CorrectionBackendProtocol>(CorrectionBackend type, const QString &modelId)>;
    using ChunkHandler = CorrectionBackendProtocol::ChunkHandler;
    using TextCompletion = std::function<void(const QString &text)>;
    // Which files of a model are present; MLX presence already counts the runtime's availability.
    struct ModelPresence {
        std::function<bool(const QString &modelId)> gguf;
        std::function<bool(const QString &modelId)> mlx;
    };

    static constexpr std::chrono::seconds kAutoUnloadInterval{600};
    static constexpr double kTranscribeLimit = 5.0;
    static constexpr double kRewriteLimit = 8.0;
    static constexpr double kClassifyLimit = 3.0;

    // Where the MLX runtime is unavailable (every Linux machine), MLX models count as absent, so
    // llama.cpp serves whenever the model's GGUF file exists.
    static ModelPresence storagePresence(bool mlxRuntimeAvailable);

    // The references must outlive the service.
    TextCorrectionService(const ASRSettings &settings, Scheduler &scheduler, BackendFactory factory,
                          ModelPresence presence, QObject *parent = nullptr);
    ~TextCorrectionService() override;

    // Makes or keeps the back end of the configured runtime and model and starts warming it up
    // (loading the model, and readying it for a dictation under the current settings); nothing
    // when correction is disabled. Logs nothing, arms no timer.
    void warmup();
    void correct(const QString &text, SessionMode mode, SceneType scene, const std::optional<QString> &sourceText,
                 Log log, TextCorrector::Completion done) override;
    // A translation into the configured target language, handed out in pieces as it grows; the
    // whole of it at the end, or `text` itself when nothing could be translated. No time limit.
    void translateStream(const QString &text, ChunkHandler onChunk, TextCompletion done);
    void classifyScene(const QString &appName, SceneClassifier::Completion done) override;
    // The translator's stop: cancels the running generation of the held back end.
    void cancelGeneration();
    // Unloads the model and drops the back end.
    void unload();

    CorrectionBackendProtocol *currentBackend() const { return m_held ? m_held->backend.get() : nullptr; }
    CorrectionBackend currentBackendType() const { return m_backendType; }
    QString currentModelId() const { return m_modelId; }

    // The 41 openings of an answer that talks to the user instead of correcting.
    static const QStringList &chattyPrefixes();

private:
    struct Choice;
    // A back end with the calls it has not answered yet. One that the configuration no longer
    // chooses is released only once those calls are answered.
    struct HeldBackend {
        std::unique_ptr<CorrectionBackendProtocol> backend;
        int inFlight = 0;
    };

    Choice chooseBackend(CorrectionBackend configured, const QString &modelId) const;
    void hold(CorrectionBackend type, const QString &modelId);
    void withTimeout(double seconds, bool cancelOnTimeout,
                     std::function<void(CorrectionBackendProtocol::TextCompletion)> start,
                     CorrectionBackendProtocol::TextCompletion done);
    // Counts the call as one the held back end has not answered yet.
    CorrectionBackendProtocol::TextCompletion tracked(CorrectionBackendProtocol::TextCompletion done);
    void release(const std::shared_ptr<HeldBackend> &retired);
    QString accept(const QString &text, const QString &answer, SessionMode mode, SceneType scene,
                   const QString &elapsed, const std::function<void(const QString &)> &say);
    void touch();
    void onIdle();
    double secondsSince(Scheduler::Clock::time_point start) const;
    QString languageCode() const;
    void answerLater(std::function<void()> answer);

    const ASRSettings &m_settings;
    Scheduler &m_scheduler;
    BackendFactory m_factory;
    ModelPresence m_presence;
    std::shared_ptr<HeldBackend> m_held;
    std::vector<std::shared_ptr<HeldBackend>> m_retired;  // replaced while still answering
    CorrectionBackend m_backendType = CorrectionBackend::disabled;
    QString m_modelId;
    Scheduler::Clock::time_point m_lastUsedTime{};
    Scheduler::TaskId m_unloadTimer = 0;
};

}  // namespace parlendo
