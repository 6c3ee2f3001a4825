/*
 * Builds the services in one block of members, Parts, over the platform backends, and runs the
 * start-up steps. The settings feed small adapters, which hand the engines, the capture and the
 * session code their own view of them. A recording goes from the controller to the dispatch or the
 * system recogniser, and its text through the final-text processor to the inserter. Member order
 * carries the lifetimes, because the parts hold references to one another. The few links that run
 * backwards are made in the body of the Parts constructor or put off by a lambda.
 */
#include "services/servicegraph.h"

#include "core/log.h"
#include "core/paths.h"
#include "correction/correctionbackendfactory.h"
#include "correction/mlxbackendfallback.h"
#include "correction/modelwarmupmanager.h"
#include "correction/scenecache.h"
#include "correction/scenedetector.h"
#include "correction/textcorrectionservice.h"
#include "dashboard/icloudsyncservice.h"
#include "dashboard/usagemetricsstore.h"
#include "hub/hubbase.h"
#include "hub/modelhubhost.h"
#include "indicators/floatingindicator.h"
#include "indicators/indicatorrouter.h"
#include "indicators/notchpillindicator.h"
#include "indicators/screenedgeglowindicator.h"
#include "indicators/spatialbubbleindicator.h"
#include "indicators/waverippleindicator.h"
#include "recognition/localwhisperservice.h"
#include "recognition/paraformerservice.h"
#include "recognition/punctuationservice.h"
#include "recognition/qwen3asrservice.h"
#include "recognition/sensevoiceservice.h"
#include "recognition/speechmodeldownloader.h"
#include "services/recognizerwarmups.h"
#include "session/capture/audioinputmanager.h"
#include "session/capture/devicespeechaudiotap.h"
#include "session/capture/localaudiorecorder.h"
#include "session/capture/storedaudiocapturesettings.h"
#include "session/context/appnotifier.h"
#include "session/dispatch/localenginedispatch.h"
#include "session/dispatch/qwen3asrsessiontranscriber.h"
#include "session/dispatch/speechtextroutes.h"
#include "session/dispatch/storedlocalenginesettings.h"
#include "session/dispatch/systemspeechsession.h"
#include "session/dispatch/whispersessiontranscriber.h"
#include "session/insertion/finaltextprocessor.h"
#include "session/insertion/storedfinaltextsettings.h"
#include "session/insertion/textinserter.h"
#include "session/storedsessionsettings.h"
#include "session/voiceinputsessioncontroller.h"
#include "settings/asrsettings.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace parlendo {
namespace {

// Wraps a downloader's shared instance in a callable, so that the dispatch can start a download
// without knowing the downloader's type. shared() is reached when a download starts, not while the
// graph is being built.
template <typename Downloader>
ModelDownloadStart downloadStart()
{
    return [](auto onProgress, auto onStatus, auto onComplete) {
        Downloader::shared().start(std::move(onProgress), std::move(onStatus), std::move(onComplete));
    };
}

}  // namespace

// Declared in the order they are built; each refers only to what comes before it, and they go in
// the reverse order.
struct ServiceGraph::Parts {
    // A member may name a later one only inside a lambda that runs after construction:
    // systemSpeech's scene lookup reads controller, the last member, and must not be called before
    // that exists. The lambdas for the language and for scene awareness read the settings at each
    // call, so a changed setting counts from the next call on. By contrast, b.mlx->isAvailable()
    // is asked once, here.
    explicit Parts(PlatformBackends &b)
        : b(b),
          ring(*b.overlays, *b.screens, *b.scheduler, random),
          glow(*b.overlays, *b.screens, *b.scheduler),
          notch(*b.overlays, *b.screens, *b.scheduler),
          bubble(*b.overlays, *b.screens, *b.scheduler, random),
          ripple(*b.overlays, *b.screens, *b.scheduler),
          router(ring, glow, notch, bubble, ripple),
          usageSync(*b.defaults, *b.syncStore),
          settings(*b.defaults, *b.loginItem, router, usageSync),
          usage(*b.defaults, usageSync, *b.scheduler),
          sessionSettings(settings),
          engineSettings(settings),
          speechSettings(settings),
          finalTextSettings(settings),
          captureSettings(settings),
          senseVoice([this] { return settings.language(); }),
          correction(settings, *b.scheduler, correctionBackendFactory(settings, *b.mlx, *b.machine),
                     TextCorrectionService::storagePresence(b.mlx->isAvailable())),
          sceneCache(*b.defaults),
          scenes(*b.applications, sceneCache, correction, [this] { return settings.sceneAwarenessEnabled(); }),
          whisperWarmup(whisper),
          senseVoiceWarmup(senseVoice),
          paraformerWarmup(paraformer),
          qwen3Warmup(qwen3),
          warmups(settings, correction, *b.scheduler,
                  {{ASRProviderType::whisperLocal, &whisperWarmup},
                   {ASRProviderType::senseVoice, &senseVoiceWarmup},
                   {ASRProviderType::paraformer, &paraformerWarmup},
                   {ASRProviderType::qwen3ASR, &qwen3Warmup}}),
          devices(*b.audio, captureSettings),
          recorder(*b.audio, devices, captureSettings, *b.grants, *b.scheduler),
          speechTap(*b.audio, devices, captureSettings),
          inserter(InsertionServices{finalTextSettings, *b.scheduler, *b.accessibility, *b.clipboard, *b.keyInjector,
                                     router}),
          finalText(FinalTextServices{finalTextSettings, punctuation, correction, inserter, router}),
          systemSpeech(SystemSpeechServices{*b.speech, speechTap, speechSettings, router, *b.speechModelAlert,
                                            *b.scheduler,
                                            speechTextRoutes(finalText, [this] { return controller.currentScene(); })}),
          whisperTranscriber(whisper),
          qwen3Transcriber(qwen3, engineSettings),
          dispatch(LocalEngineServices{engineSettings, *b.scheduler, recorder, router, *b.modelMissingAlert, notifier,
                                       systemSpeech, whisperTranscriber, senseVoice, paraformer, qwen3Transcriber,
                                       downloadStart<SenseVoiceDownloader>(), downloadStart<ParaformerDownloader>()}),
          controller(SessionServices{sessionSettings, *b.scheduler, *b.keys, *b.accessibility, *b.sleep, recorder,
                                     systemSpeech, dispatch, finalText, router, scenes, *b.grants,
                                     *b.accessibilityGuide, notifier})
    {
        // The settings take the router in their constructor, so the router cannot take the
        // settings in its own. This call closes the circle, and the next does the same for the
        // bubble, which is also built before the settings.
        router.setSettings(&settings);
        bubble.setSettings(&settings);
        // The controller is built over the dispatch, the system speech and the final text, with
        // the inserter behind the latter, so these four can be given the controller only once it
        // exists.
        inserter.attach(controller);
        finalText.attach(controller);
        systemSpeech.attach(controller);
        dispatch.attach(controller);
    }

    // Bound to the graph's own m_backends, not to the argument its caller passed, so it stays
    // valid for as long as the parts live.
    PlatformBackends &b;

    // Handed to the ring and the bubble, so it has to be built before both.
    QRandomGenerator random{QRandomGenerator::securelySeeded()};
    FloatingIndicator ring;
    ScreenEdgeGlowIndicator glow;
    NotchPillIndicator notch;
    SpatialBubbleIndicator bubble;
    WaveRippleIndicator ripple;
    // Later members are given the router and not a single indicator, so a new indicator has to be
    // wired in here.
    IndicatorRouter router;
    // Stands before the settings and the usage store because both take it, and so it also outlives
    // both.
    iCloudSyncService usageSync;
    ASRSettings settings;
    UsageMetricsStore usage;
    StoredSessionSettings sessionSettings;
    StoredLocalEngineSettings engineSettings;
    StoredSystemSpeechSettings speechSettings;
    StoredFinalTextSettings finalTextSettings;
    StoredAudioCaptureSettings captureSettings;
    // One notifier serves both the dispatch and the controller.
    AppNotifier notifier;

    // Each recogniser exists once. Its warm-up and the dispatch reach the same object, Whisper and
    // Qwen3-ASR through their transcribers, so a warm-up acts on the very object that later
    // transcribes.
    LocalWhisperService whisper;
    SenseVoiceService senseVoice;
    ParaformerService paraformer;
    Qwen3ASRService qwen3;
    PunctuationService punctuation;

    TextCorrectionService correction;
    SceneCache sceneCache;
    SceneDetector scenes;
    WhisperWarmup whisperWarmup;
    OfflineRecognizerWarmup senseVoiceWarmup;
    OfflineRecognizerWarmup paraformerWarmup;
    Qwen3ASRWarmup qwen3Warmup;
    // Is given the addresses of the four warm-ups above, keyed by provider, so they have to be
    // declared before it.
    ModelWarmupManager warmups;

    // The recorder and the speech tap share this manager and captureSettings, so the local engines
    // and the system recogniser go by the same device choice.
    AudioInputManager devices;
    LocalAudioRecorder recorder;
    DeviceSpeechAudioTap speechTap;
    TextInserter inserter;
    FinalTextProcessor finalText;
    SystemSpeechSession systemSpeech;
    WhisperSessionTranscriber whisperTranscriber;
    Qwen3ASRSessionTranscriber qwen3Transcriber;
    LocalEngineDispatch dispatch;
    // Last, so it is destroyed first, while everything it drives is still alive. The four objects
    // attached to it outlive it, so their destructors must not call it.
    VoiceInputSessionController controller;
};

// The backends are moved into the member before Parts is built, since Parts keeps a reference to
// them.
ServiceGraph::ServiceGraph(PlatformBackends backends, QObject *parent)
    : QObject(parent),
      m_backends(std::move(backends)),
      m_parts(std::make_unique<Parts>(m_backends))
{}

// Defined here because deleting Parts needs its full definition. The parts go before the backends
// they refer to.
ServiceGraph::~ServiceGraph() = default;

QString ServiceGraph::legacyQwen3ASRFolder()
{
    // Only the last component of the current default folder is reused: a default of
    // "/data/models/abc" gives "<cache>/huggingface/sherpa-onnx/abc". A default ending in a slash
    // would give an empty name.
    return AppPaths::cacheDir() + QStringLiteral("/huggingface/sherpa-onnx/")
           + QFileInfo(Qwen3ASRService::defaultModelFolder()).fileName();
}

void ServiceGraph::start()
{
    // The flag is set before any step runs, so even a call made from within one of the steps
    // returns here.
    if (std::exchange(m_started, true))
        return;
    DesktopSessionProbe &desktop = desktopSession();
    const auto printSession = [](const DesktopSession &session) { printLine(session.logLine()); };
    connect(&desktop, &DesktopSessionProbe::known, this, printSession);
    // A road answers later than the session is found (a permission dialog): the line says so anew.
    connect(&desktop, &DesktopSessionProbe::roadsChanged, this, printSession);
    // Comes after both connections, so an answer given while detect() is still running is printed
    // too.
    desktop.detect();
    ASRSettings &stored = settings();
    // The signal below reports only changes, so the token already stored has to be handed over
    // once by hand.
    setHubAccessTokenSetting(stored.hubAccessToken());
    connect(&stored, &ASRSettings::hubAccessTokenChanged, this,
            [&stored] { setHubAccessTokenSetting(stored.hubAccessToken()); });
    // Has to come before the first warm-up, whose download check could otherwise miss a model
    // still in the older folder.
    Qwen3ASRService::migrateModelCache(legacyQwen3ASRFolder());
    // An empty note means there is nothing to tell, and neither the line nor the dialog appears.
    if (const std::optional<MlxFallbackNote> note = fallBackFromUnavailableMlx(stored, *m_backends.mlx)) {
        printLine(QStringLiteral("[ParlendoAi][Correction] MLX 无法在此运行，纠错后端改为 llama.cpp"));
        // Nothing depends on the answer, hence the empty handler.
        m_backends.speechModelAlert->open({note->title, note->message, note->button}, [] {});
    }
    // A probe outliving its graph would overwrite the host a later graph's probe chose.
    resolveHubHost(ModelHubHostProbe::kDefaultTimeoutMs, this);
}

ASRSettings &ServiceGraph::settings() const { return m_parts->settings; }
UsageMetricsStore &ServiceGraph::usageMetrics() const { return m_parts->usage; }
iCloudSyncService &ServiceGraph::usageSync() const { return m_parts->usageSync; }
IndicatorRouter &ServiceGraph::indicators() const { return m_parts->router; }
AppNotifier &ServiceGraph::notifier() const { return m_parts->notifier; }
LocalWhisperService &ServiceGraph::whisper() const { return m_parts->whisper; }
SenseVoiceService &ServiceGraph::senseVoice() const { return m_parts->senseVoice; }
ParaformerService &ServiceGraph::paraformer() const { return m_parts->paraformer; }
Qwen3ASRService &ServiceGraph::qwen3ASR() const { return m_parts->qwen3; }
PunctuationService &ServiceGraph::punctuation() const { return m_parts->punctuation; }
TextCorrectionService &ServiceGraph::correction() const { return m_parts->correction; }
SceneDetector &ServiceGraph::sceneDetector() const { return m_parts->scenes; }
ModelWarmupManager &ServiceGraph::warmups() const { return m_parts->warmups; }
AudioInputManager &ServiceGraph::audioDevices() const { return m_parts->devices; }
LocalAudioRecorder &ServiceGraph::recorder() const { return m_parts->recorder; }
FinalTextProcessor &ServiceGraph::finalText() const { return m_parts->finalText; }
TextInserter &ServiceGraph::inserter() const { return m_parts->inserter; }
SystemSpeechSession &ServiceGraph::systemSpeech() const { return m_parts->systemSpeech; }
LocalEngineDispatch &ServiceGraph::dispatch() const { return m_parts->dispatch; }
VoiceInputSessionController &ServiceGraph::controller() const { return m_parts->controller; }

}  // namespace parlendo
