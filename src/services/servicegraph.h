#pragma once

#include "services/platformbackends.h"

#include <QObject>

#include <memory>

namespace parlendo {

class AppNotifier;
class ASRSettings;
class AudioInputManager;
class IndicatorRouter;
class LocalAudioRecorder;
class LocalEngineDispatch;
class LocalWhisperService;
class ModelWarmupManager;
class ParaformerService;
class PunctuationService;
class Qwen3ASRService;
class SceneDetector;
class SenseVoiceService;
class SystemSpeechSession;
class TextCorrectionService;
class TextInserter;
class UsageMetricsStore;
class iCloudSyncService;
class FinalTextProcessor;
class VoiceInputSessionController;

// The application's services, built once from the platform backends and wired to each other: the
// settings over the defaults store, the recording indicators behind their router, the recognition
// engines, the text correction with scene detection, the model warm-up, the local recording and
// the system recogniser's microphone, the engine dispatch, the final-text pipeline with the
// insertion, and the session controller on top. Nothing here starts work on construction.
//
// The app builds one with linuxDesktopBackends() and calls start() once before anything else uses
// the services; a test builds one over doubles. Every accessor returns an object that lives as
// long as the graph. GUI thread only.
class ServiceGraph final : public QObject {
    Q_OBJECT
public:
    explicit ServiceGraph(PlatformBackends backends, QObject *parent = nullptr);
    ~ServiceGraph() override;

    // The start-up steps that come before any window: the desktop session's detection (its log
    // line follows once known; the first frame never waits for it), the stored hub token handed to
    // the downloads (and again on every change), the move of an older Qwen3-ASR model folder into
    // place, and the probe that chooses between the model hub and its mirror, which runs in the
    // background and is never waited for. Once only; a second call does nothing.
    void start();

    const PlatformBackends &backends() const { return m_backends; }
    // Which roads answer in this desktop session; empty until the detection start() began has ended.
    DesktopSessionProbe &desktopSession() const { return *m_backends.desktopSession; }
    Scheduler &scheduler() const { return *m_backends.scheduler; }
    DefaultsStore &defaults() const { return *m_backends.defaults; }

    ASRSettings &settings() const;
    IndicatorRouter &indicators() const;
    AppNotifier &notifier() const;
    // The daily usage counters, synchronised through the backends' shared store from the start
    // (the settings hand their pushes to the same sync).
    UsageMetricsStore &usageMetrics() const;
    iCloudSyncService &usageSync() const;

    LocalWhisperService &whisper() const;
    SenseVoiceService &senseVoice() const;
    ParaformerService &paraformer() const;
    Qwen3ASRService &qwen3ASR() const;
    PunctuationService &punctuation() const;

    TextCorrectionService &correction() const;
    SceneDetector &sceneDetector() const;
    // warmupAll() at every appearance of the main view, at onboarding's end and after a page
    // changed the models.
    ModelWarmupManager &warmups() const;

    AudioInputManager &audioDevices() const;
    LocalAudioRecorder &recorder() const;
    FinalTextProcessor &finalText() const;
    TextInserter &inserter() const;
    SystemSpeechSession &systemSpeech() const;
    LocalEngineDispatch &dispatch() const;
    VoiceInputSessionController &controller() const;

    // The folder an older version kept the Qwen3-ASR model in, inside our own cache.
    static QString legacyQwen3ASRFolder();

private:
    struct Parts;

    PlatformBackends m_backends;  // first: every part below refers to them
    std::unique_ptr<Parts> m_parts;
    bool m_started = false;
};

}  // namespace parlendo
