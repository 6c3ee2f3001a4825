#pragma once

#include "core/lifetimeguard.h"
#include "core/result.h"
#include "core/scheduler.h"
#include "session/capture/localaudiocapture.h"
#include "session/context/sessioncontext.h"
#include "session/dispatch/recognitiondispatch.h"
#include "settings/interfacelanguage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace parlendo {

class AppNotifier;
class LocalSpeechEngine;
class LocalWhisperTranscriber;
class ModelMissingAlert;
class OverlayIndicatorRouter;
class Qwen3ASRTranscriber;

// The settings the engine dispatch reads, each at the moment it needs it.
class LocalEngineSettings {
public:
    virtual ~LocalEngineSettings() = default;

    virtual QString recognitionLanguage() const = 0;  // the stored identifier, "zh-CN", …
    virtual QString localWhisperModel() const = 0;
    virtual AppInterfaceLanguage interfaceLanguage() const = 0;
};

// Starts the download of a missing model (progress fraction, status text, outcome).
using ModelDownloadStart =
    std::function<void(std::function<void(double)> onProgress, std::function<void(const QString &)> onStatus,
                       std::function<void(const Result<void> &)> onComplete)>;

// Everything the dispatch reaches; all must outlive it.
struct LocalEngineServices {
    LocalEngineSettings &settings;
    Scheduler &scheduler;
    LocalAudioCapture &audio;
    OverlayIndicatorRouter &indicators;
    ModelMissingAlert &alert;
    AppNotifier &notifier;
    // Finishes the system recogniser's session (the apple provider).
    RecognitionDispatch &systemRecognizer;
    LocalWhisperTranscriber &whisper;
    LocalSpeechEngine &senseVoice;
    LocalSpeechEngine &paraformer;
    Qwen3ASRTranscriber &qwen3;
    ModelDownloadStart senseVoiceDownload;
    ModelDownloadStart paraformerDownload;
};

// Ends the capture of a finalizing session and hands its recording to the local engine of the
// provider: model check, empty-recording check, the engine's interim text, one time-out per
// session, and the outcome routed back into the session (text to the final-text pipeline; an
// error, a failed resampling, a time-out, a missing model or an empty recording end it idle).
// Every answer names its session; one of an older session is dropped without touching the
// current one. A missing model brings up the alert that offers the download.
//
// GUI thread only. The engines decode off it and answer on it.
class LocalEngineDispatch final : public QObject, public RecognitionDispatch {
    Q_OBJECT
public:
    static constexpr auto kWhisperTimeout = std::chrono::seconds(120);
    static constexpr auto kSenseVoiceTimeout = std::chrono::seconds(60);
    static constexpr auto kParaformerTimeout = std::chrono::seconds(60);
    static constexpr auto kQwen3ASRTimeout = std::chrono::seconds(120);
    // whisper.cpp refuses anything shorter and the sherpa-onnx models are padded up to it: a
    // shorter recording holds no word, for any engine.
    static constexpr auto kShortestRecording = std::chrono::milliseconds(100);

    explicit LocalEngineDispatch(LocalEngineServices services, QObject *parent = nullptr);
    ~LocalEngineDispatch() override;

    // The controller is built after the dispatch, which it holds.
    void attach(SessionContext &session) { m_controller = &session; }

    void stopAndRecognize(ASRProviderType provider, quint64 session) override;

    // Posts the notification that opens the model manager.
    void postNavigateToModelManager();

    // What sets apart the engines that take 16 kHz samples (SenseVoice, Paraformer, Qwen3-ASR).
    struct Engine;

private:
    void sendToLocalWhisper(quint64 session);
    void sendToSampleEngine(const Engine &engine, quint64 session);
    void runInference(const Engine &engine, quint64 session, LocalRecording recording, double startTime,
                      std::optional<QString> hint);
    LocalSpeechEngine &engineOf(const Engine &engine) const;
    void handleResult(const Engine &engine, quint64 session, const QString &text);
    void handleError(const Engine &engine, quint64 session, const Error &error);
    void handleWhisperCompletion(quint64 session, const Result<QString> &result, double startTime);
    void presentModelMissingFlow(const QString &providerName, std::function<void()> downloadAction);
    void showModelMissingAlert(AppSupportedLocale locale, const QString &providerName,
                               const std::function<void()> &downloadAction);
    std::function<void()> downloadAction(const QString &providerName, const ModelDownloadStart &start);

    // An empty or too short recording ends the session with a log line and no error.
    bool skipsTooShortRecording(const QString &logPrefix, const LocalRecording &recording, quint64 session);
    void startTranscribing(const QString &interim);
    double secondsNow() const;
    void trace(const QString &tag, double startTime, const QString &message) const;

    LocalEngineServices m_services;
    QPointer<SessionContext> m_controller;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
