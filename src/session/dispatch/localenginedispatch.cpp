/*
 * Takes the recording of a stopped capture to a local engine and brings the answer back to the
 * session. Whisper is called directly, while the other engines share a path whose inference step
 * is posted to the scheduler. Both paths arm the finish time-out before the engine gets the audio,
 * and take the recording from the capture once, moving its buffers onward. Recognised text loses
 * its ASR repetitions and is then posted for final delivery; failures go through failSession.
 * Engine answers carry their session number and a lifetime watch, because the session or this
 * object may be gone when they arrive.
 */
#include "session/dispatch/localenginedispatch.h"

#include "core/log.h"
#include "recognition/localspeechengine.h"
#include "recognition/resampling.h"
#include "session/context/appnotifier.h"
#include "session/context/overlayindicatorrouter.h"
#include "session/context/sessiondiagnostics.h"
#include "session/dispatch/localtranscribers.h"
#include "session/dispatch/modelmissingalert.h"
#include "session/insertion/finaltextprocessor.h"
#include "settings/localization.h"
#include "settings/recognitionlanguage.h"

#include <chrono>
#include <optional>

namespace parlendo {

// The differences between the engines that take 16 kHz samples.
struct LocalEngineDispatch::Engine {
    enum Kind { senseVoice, paraformer, qwen3 };
    Kind kind;
    QString name;       // in error texts and the alert
    QString logPrefix;  // of session-log lines
    QString printTag;   // of standard-output lines
    std::chrono::seconds timeout;
    bool checksModel;   // the model is looked for before the hand-off
    bool countsFrames;  // the hand-off is logged with its frames, and the resampling
};

namespace {

using Engine = LocalEngineDispatch::Engine;

// Posted steps and engine callbacks hold these descriptions by reference, which works because they
// have static storage. An Engine built on the stack must not be passed to sendToSampleEngine: it
// would be gone before the answer came.
const LocalEngineDispatch::Engine kSenseVoice{Engine::senseVoice,
                                              QStringLiteral("SenseVoice"),
                                              QStringLiteral("sense-voice: "),
                                              QStringLiteral("SenseVoice"),
                                              LocalEngineDispatch::kSenseVoiceTimeout,
                                              true,
                                              true};
const LocalEngineDispatch::Engine kParaformer{Engine::paraformer,
                                              QStringLiteral("Paraformer"),
                                              QStringLiteral("paraformer: "),
                                              QStringLiteral("Paraformer"),
                                              LocalEngineDispatch::kParaformerTimeout,
                                              true,
                                              false};
// With checksModel false, a missing Qwen3 model is not looked for here and brings up no download
// alert from this class; the engine's own answer has to report it.
const LocalEngineDispatch::Engine kQwen3{Engine::qwen3,
                                         QStringLiteral("Qwen3-ASR"),
                                         QStringLiteral("qwen3-asr: "),
                                         QStringLiteral("Qwen3ASR"),
                                         LocalEngineDispatch::kQwen3ASRTimeout,
                                         false,
                                         true};

// Spells out the prefix that trace() would build, for the Whisper lines that are printed without
// trace().
const QString kWhisperTag = QStringLiteral("[ParlendoAi][Whisper][session] ");

QString seconds3(double seconds) { return QString::number(seconds, 'f', 3); }

// An error may come without a message; its log text then stands in.
QString describe(const Error &error) { return !error.message.isEmpty() ? error.message : error.logText(); }

}  // namespace

// The services are references except for the two download functions, so the move transfers just
// those.
LocalEngineDispatch::LocalEngineDispatch(LocalEngineServices services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services))
{}

LocalEngineDispatch::~LocalEngineDispatch() = default;

// Seconds on the scheduler's clock, counted from that clock's epoch. Only differences between two
// readings mean anything, so a start time must come from here too and not from another clock.
double LocalEngineDispatch::secondsNow() const
{
    return std::chrono::duration<double>(m_services.scheduler.now().time_since_epoch()).count();
}

// startTime must be an earlier secondsNow() reading: with 12.5 at the start and 12.75 now, the
// line shows "+0.250s". The state stays blank when there is no controller.
void LocalEngineDispatch::trace(const QString &tag, double startTime, const QString &message) const
{
    const QString state = m_controller ? rawValue(m_controller->state()) : QString();
    printLine(QStringLiteral("[ParlendoAi]") + tag + QStringLiteral(" +") + seconds3(secondsNow() - startTime)
              + QStringLiteral("s state=") + state + QStringLiteral(" | ") + message);
}

// For the local engines the capture is stopped first, because the next step takes the recording
// out of it. The apple provider is passed on whole, with its audio left to the system recogniser.
void LocalEngineDispatch::stopAndRecognize(ASRProviderType provider, quint64 session)
{
    // The pointer is null before attach() and again once the controller has been destroyed. The
    // send methods below rely on this check and use the controller without one of their own.
    if (!m_controller)
        return;
    switch (provider) {
    case ASRProviderType::apple:
        m_services.systemRecognizer.stopAndRecognize(provider, session);
        return;
    case ASRProviderType::whisperLocal:
        m_controller->stopAudioIfRunning(true);
        sendToLocalWhisper(session);
        return;
    case ASRProviderType::senseVoice: {
        const auto started = std::chrono::steady_clock::now();
        m_controller->stopAudioIfRunning(true);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        printLine(QString::asprintf("⏱️ [Perf] stopAudioIfRunning %.1fms", ms));
        sendToSampleEngine(kSenseVoice, session);
        return;
    }
    case ASRProviderType::paraformer:
        m_controller->stopAudioIfRunning(true);
        sendToSampleEngine(kParaformer, session);
        return;
    // Each provider without a case above lands here, so a new local engine needs its own case or
    // its recordings go to Qwen3.
    default:
        m_controller->stopAudioIfRunning(true);
        sendToSampleEngine(kQwen3, session);
        return;
    }
}

void LocalEngineDispatch::startTranscribing(const QString &interim)
{
    // The interim text is reported even when the floating indicator is hidden; only the phase
    // change depends on the indicator.
    m_controller->reportInterim(interim);
    if (m_controller->shouldShowFloatingIndicator())
        m_services.indicators.setPhase(FloatingIndicatorPhase::transcribing);
}

// Returns true when it has already ended the session, in which case the caller must simply return.
// At 16000 Hz, 1600 frames last 100 ms and pass, while 1500 last 93.75 ms and end the session with
// "93ms" in the log.
bool LocalEngineDispatch::skipsTooShortRecording(const QString &logPrefix, const LocalRecording &recording,
                                                 quint64 session)
{
    qint64 frames = 0;
    for (const AudioBuffer &buffer : recording.buffers)
        frames += buffer.frameLength();
    // Counting frames instead of buffers also catches a list of empty buffers. This comes before
    // the rate check, so an empty recording is skipped even if its rate is unknown.
    if (frames == 0) {
        m_controller->failSession(session, logPrefix + QStringLiteral("空录音，跳过"), {});
        return true;
    }
    // Without a usable rate the length is unknown: resampling reports that.
    if (recording.sampleRate <= 0)
        return false;
    const auto length = std::chrono::duration<double>(double(frames) / recording.sampleRate);
    if (length >= kShortestRecording)
        return false;
    m_controller->failSession(session,
                              logPrefix
                                  + QStringLiteral("录音过短（%1ms），跳过")
                                        .arg(qint64(std::chrono::duration<double, std::milli>(length).count())),
                              {});
    return true;
}

// ---- Whisper ----

void LocalEngineDispatch::sendToLocalWhisper(quint64 session)
{
    const QString modelId = m_services.settings.localWhisperModel();
    const double startTime = secondsNow();
    // Taken before the model check: the capture cannot hand out a count without the recording,
    // and a recording is never retried anyway.
    LocalRecording recording = m_services.audio.takeRecording();
    // Counted now, because the buffers are moved into the transcriber further down.
    const QString count = QString::number(recording.buffers.size());
    trace(QStringLiteral("[Whisper][session]"), startTime,
          QStringLiteral("开始本地识别 buffers=") + count + QStringLiteral(" sampleRate=")
              + QString::number(qint64(recording.sampleRate)) + QStringLiteral(" model=") + modelId);
    m_controller->dupTrace(QStringLiteral("sendToLocalWhisper buffers=") + count + QStringLiteral(" model=") + modelId);
    m_controller->log(QStringLiteral("whisper-local: encoding ") + count + QStringLiteral(" buffers (model=") + modelId
                      + QStringLiteral(")"));
    // Unlike the shared path below, this one shows the transcribing phase before the model and
    // length checks, so a failed check ends a session that already shows it.
    startTranscribing(QStringLiteral("本地识别中..."));

    if (!m_services.whisper.isModelDownloaded(modelId)) {
        // The error text is left empty because the alert requested next tells the user what is
        // missing.
        m_controller->failSession(session, QStringLiteral("whisper-local: model not downloaded"), {});
        // There is no download function for Whisper here, so accepting the alert only opens the
        // model manager.
        presentModelMissingFlow(QStringLiteral("Whisper"), [this] { postNavigateToModelManager(); });
        return;
    }

    if (skipsTooShortRecording(QStringLiteral("whisper-local: "), recording, session))
        return;

    const qint64 limit = std::chrono::seconds(kWhisperTimeout).count();
    trace(QStringLiteral("[Whisper][session]"), startTime,
          QStringLiteral("已启动 %1s 超时任务（取消时用结构化 sleep，避免误报）").arg(limit));
    // Armed before the hand-off, so that even a very quick answer finds a time-out to cancel.
    m_controller->scheduleFinishTimeout(session, kWhisperTimeout, [this, session, startTime, limit] {
        printLine(kWhisperTag + QStringLiteral("+") + seconds3(secondsNow() - startTime)
                  + QStringLiteral("s 超时任务睡满 %1s 醒来 state=").arg(limit) + rawValue(m_controller->state()));
        // The session is failed before the transcription is cancelled. A completion brought about
        // by the cancel then finds the session no longer finalizing and is dropped, instead of
        // being reported as a second error.
        m_controller->failSession(session, {}, QStringLiteral("本地 Whisper 识别超时（可尝试更小模型或缩短录音）"));
        printLine(kWhisperTag + QStringLiteral("已执行 onError 超时，state→idle"));
        // Nobody waits for this recognition any more: it would hold the worker (and a core) for
        // what may be minutes, and the next dictation queues behind it.
        m_services.whisper.cancelTranscription();
    });

    const QString language = RecognitionLanguage::find(m_services.settings.recognitionLanguage()).whisperCode;
    // The log callback needs nothing but the controller, so a QPointer to it is enough and logging
    // can go on without the dispatch. The result callback calls into the dispatch itself and
    // therefore needs the lifetime watch.
    const QPointer<SessionContext> controller = m_controller;
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // Only the buffers are moved out of the recording; its sample rate stays readable, whatever
    // order the arguments are evaluated in.
    m_services.whisper.transcribe(
        std::move(recording.buffers), modelId, language, recording.sampleRate,
        [controller](const QString &line) {
            if (controller)
                controller->log(line);
        },
        [this, alive, session, startTime](Result<QString> result) {
            if (alive.expired())
                return;
            handleWhisperCompletion(session, result, startTime);
        });
}

void LocalEngineDispatch::handleWhisperCompletion(quint64 session, const Result<QString> &result, double startTime)
{
    // The caller's lifetime watch covers the dispatch, not the controller, which can be destroyed
    // separately.
    if (!m_controller) {
        printLine(kWhisperTag + QStringLiteral("completion 到达但 self 已释放"));
        return;
    }
    const QString summary = result ? QStringLiteral("success 字数=") + QString::number(graphemeCount(result.value()))
                                   : QStringLiteral("failure ") + describe(result.error());
    const QString state = rawValue(m_controller->state());
    printLine(kWhisperTag + QStringLiteral("+") + seconds3(secondsNow() - startTime)
              + QStringLiteral("s Whisper completion 到达 ") + summary + QStringLiteral(" | 当前 state=") + state);

    // Both tests are needed. If session 7 has timed out and 8 has begun, the first drops the
    // answer of 7; if 7 is still the current one, the second drops it because the state has left
    // finalizing.
    if (!m_controller->isCurrentSession(session) || m_controller->state() != VoiceSessionState::finalizing) {
        printLine(
            kWhisperTag
            + QStringLiteral("⚠️ completion 已丢弃：state 不是 finalizing（常与超时竞态有关）"));
        m_controller->log(QStringLiteral("whisper-local: 完成回调被忽略 state=") + state + QStringLiteral(" result=")
                          + summary);
        return;
    }
    // cancelFinishTimeout names no session, so it must come after the check above: a late answer
    // would otherwise disarm the time-out of a newer session.
    m_controller->cancelFinishTimeout();
    printLine(kWhisperTag + QStringLiteral("已取消超时任务，处理结果…"));

    if (!result) {
        const QString description = describe(result.error());
        m_controller->failSession(session, QStringLiteral("whisper-local: FAILED ") + description,
                                  QStringLiteral("本地 Whisper 出错：") + description);
        return;
    }
    const QString cleaned = removeASRRepetition(result.value());
    // Logged only when something was removed, with the lengths before and after in graphemes.
    if (cleaned != result.value())
        m_controller->log(QStringLiteral("session: ASR 去重 本地 %1→%2")
                              .arg(graphemeCount(result.value()))
                              .arg(graphemeCount(cleaned)));
    m_controller->dupTrace(QStringLiteral("本地 Whisper completion success ") + logPreview(cleaned));
    m_controller->log(QStringLiteral("whisper-local: FINAL '") + cleaned + QStringLiteral("'"));
    m_controller->reportInterim(QStringLiteral("纠错中..."));
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // Delivery is posted, not run inside the engine's callback. The task keeps its own copy of the
    // text, since the result ends with this call, and checks again because the dispatch or the
    // controller may go away before it runs.
    m_services.scheduler.post([this, alive, session, cleaned] {
        if (alive.expired() || !m_controller)
            return;
        m_controller->dupTrace(QStringLiteral("启动 commitFinalWithCorrection Task（本地）"));
        m_controller->deliverFinalText(session, cleaned);
    });
}

// ---- SenseVoice, Paraformer, Qwen3-ASR ----

LocalSpeechEngine &LocalEngineDispatch::engineOf(const Engine &engine) const
{
    // Any kind other than senseVoice gives Paraformer, so qwen3 must be handled before calling
    // this. The time-out and runInference branch on it themselves; the model check is kept away
    // from it by checksModel.
    return engine.kind == Engine::senseVoice ? m_services.senseVoice : m_services.paraformer;
}

void LocalEngineDispatch::sendToSampleEngine(const Engine &engine, quint64 session)
{
    const double startTime = secondsNow();
    // The model is looked for before the recording is taken, so a missing model returns with the
    // recording still in the capture.
    if (engine.checksModel && !engineOf(engine).isModelDownloaded()) {
        m_controller->failSession(session, engine.logPrefix + QStringLiteral("model not downloaded"), {});
        const ModelDownloadStart &start =
            engine.kind == Engine::senseVoice ? m_services.senseVoiceDownload : m_services.paraformerDownload;
        presentModelMissingFlow(engine.name, downloadAction(engine.name, start));
        return;
    }

    LocalRecording recording = m_services.audio.takeRecording();
    qint64 frames = 0;
    for (const AudioBuffer &buffer : recording.buffers)
        frames += buffer.frameLength();
    const QString count = QString::number(recording.buffers.size());
    const QString rate = QString::number(qint64(recording.sampleRate));
    if (engine.countsFrames) {
        // A rate of zero or less is logged as 0.00s and never divided by. Otherwise 40000 frames
        // at 16000 Hz give 2.50s.
        const double duration = recording.sampleRate > 0 ? double(frames) / recording.sampleRate : 0.0;
        m_controller->log(engine.logPrefix + QStringLiteral("开始推理 buffers=") + count + QStringLiteral(" frames=")
                          + QString::number(frames) + QStringLiteral(" sr=") + rate + QStringLiteral(" rawDur=")
                          + QString::number(duration, 'f', 2) + QStringLiteral("s"));
    } else {
        // Paraformer is the only engine with countsFrames false, hence the fixed tag. Another
        // engine set up that way would be logged under Paraformer's name.
        trace(QStringLiteral("[Paraformer]"), startTime,
              QStringLiteral("开始推理 buffers=") + count + QStringLiteral(" sr=") + rate);
    }

    // Comes before the interim text and the time-out, so a skipped recording leaves neither to
    // undo.
    if (skipsTooShortRecording(engine.logPrefix, recording, session))
        return;

    startTranscribing(QStringLiteral("识别中..."));
    // The limit runs from here, before the posted step, so it covers the wait for that step, the
    // resampling and the decoding together.
    m_controller->scheduleFinishTimeout(
        session, engine.timeout, [this, &engine, session, timeoutText = engine.name + QStringLiteral(" 识别超时")] {
            m_controller->failSession(session, {}, timeoutText);
            // The next dictation must not queue behind a decode
            // nobody waits for.
            if (engine.kind == Engine::qwen3)
                m_services.qwen3.abandonRecognitions();
            else
                engineOf(engine).abandonRecognitions();
        });
    // Read at the hand-off, so a change before the posted step runs does not affect this
    // recording. For the other engines it stays empty and unused.
    std::optional<QString> hint;
    if (engine.kind == Engine::qwen3)
        hint = m_services.qwen3.languageHint();

    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // The lambda is mutable so that the recording and hint can be moved onward instead of copied,
    // and so it is meant to run once. If the dispatch has gone by then, the recording is discarded
    // with the task.
    m_services.scheduler.post(
        [this, alive, &engine, session, recording = std::move(recording), startTime, hint]() mutable {
            if (!alive.expired())
                runInference(engine, session, std::move(recording), startTime, std::move(hint));
        });
}

void LocalEngineDispatch::runInference(const Engine &engine, quint64 session, LocalRecording recording,
                                       double startTime, std::optional<QString> hint)
{
    // A newer session has taken over: its recording is the one that matters.
    if (!m_controller || !m_controller->isCurrentSession(session))
        return;
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // The engine resamples on its worker; this hears how that went, before any answer.
    auto resampled = [this, alive, &engine, session](std::optional<size_t> samples) {
        // Tested before the time-out is touched, because by now it may belong to a newer session.
        if (alive.expired() || !m_controller || !m_controller->isCurrentSession(session))
            return;
        // No value means that resampling failed, which ends the session at once instead of leaving
        // it to the time-out. A count of zero is still a value and is only logged.
        if (!samples) {
            m_controller->cancelFinishTimeout();
            m_controller->failSession(session, {}, engine.name + QStringLiteral(" 音频重采样失败"));
            return;
        }
        // The samples are at 16 kHz by now, whatever the recording's rate was: 24000 of them are
        // logged as about 1.50s.
        if (engine.countsFrames)
            m_controller->log(engine.logPrefix + QStringLiteral("resampled samples=") + QString::number(*samples)
                              + QStringLiteral(" (~") + QString::number(double(*samples) / 16000.0, 'f', 2)
                              + QStringLiteral("s)"));
    };
    // Prints the outcome before any session check, so the answer of a superseded session still
    // shows in the output. handleResult and handleError then decide whether it counts.
    auto done = [this, alive, &engine, session, startTime](Result<QString> result) {
        if (alive.expired())
            return;
        const QString head = QStringLiteral("[ParlendoAi][") + engine.printTag + QStringLiteral("] +")
                             + seconds3(secondsNow() - startTime) + QStringLiteral("s ");
        if (result) {
            printLine(head + QStringLiteral("推理完成 字数=") + QString::number(graphemeCount(result.value())));
            handleResult(engine, session, result.value());
        } else {
            printLine(head + QStringLiteral("推理失败 ") + describe(result.error()));
            handleError(engine, session, result.error());
        }
    };
    // Qwen3 is called separately because its transcribeRecording also takes the language hint.
    if (engine.kind == Engine::qwen3)
        m_services.qwen3.transcribeRecording(std::move(recording.buffers), recording.sampleRate, std::move(hint),
                                             std::move(resampled), std::move(done));
    else
        engineOf(engine).transcribeRecording(std::move(recording.buffers), recording.sampleRate, std::move(resampled),
                                             std::move(done));
}

void LocalEngineDispatch::handleResult(const Engine &engine, quint64 session, const QString &text)
{
    if (!m_controller || !m_controller->isCurrentSession(session))
        return;  // the time-out of the session that is current now is not this answer's to cancel
    // The session is current, so this time-out is its own and is cancelled even if the state has
    // moved on. The text is used only while finalizing and is otherwise dropped without a log
    // line.
    m_controller->cancelFinishTimeout();
    if (m_controller->state() != VoiceSessionState::finalizing)
        return;
    const QString cleaned = removeASRRepetition(text);
    m_controller->log(engine.logPrefix + QStringLiteral("FINAL '") + cleaned + QStringLiteral("'"));
    m_controller->reportInterim(QStringLiteral("纠错中..."));
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // As with Whisper, delivery runs after the engine's callback has returned, so the dispatch and
    // controller are checked once more.
    m_services.scheduler.post([this, alive, session, cleaned] {
        if (!alive.expired() && m_controller)
            m_controller->deliverFinalText(session, cleaned);
    });
}

void LocalEngineDispatch::handleError(const Engine &engine, quint64 session, const Error &error)
{
    if (!m_controller || !m_controller->isCurrentSession(session))
        return;
    // Reached only for the current session, so an older engine error can neither cancel a newer
    // session's time-out nor end that session.
    m_controller->cancelFinishTimeout();
    m_controller->failSession(session, {}, engine.name + QStringLiteral(" 出错：") + describe(error));
}

// ---- Model missing ----

std::function<void()> LocalEngineDispatch::downloadAction(const QString &providerName, const ModelDownloadStart &start)
{
    // The start function is copied, since the action runs only when the user answers the alert.
    // `this` is captured without a watch: whoever runs the action must first check that the
    // dispatch is alive, as showModelMissingAlert does.
    return [this, providerName, start] {
        if (start) {
            const QString head = QStringLiteral("[ParlendoAi] ") + providerName;
            // The callbacks hold only the text prefix and not the dispatch, so a download may
            // outlast it. The percentage is cut, not rounded: 0.666 prints as 66%.
            start(
                [head](double fraction) {
                    printLine(head + QStringLiteral(" download: ") + QString::number(int(fraction * 100))
                              + QStringLiteral("%"));
                },
                [](const QString &) {},
                [head](const Result<void> &outcome) {
                    if (outcome)
                        printLine(head + QStringLiteral(" download complete"));
                });
        }
        // Runs even when no download function is set, so accepting the alert leads to the model
        // manager in either case.
        postNavigateToModelManager();
    };
}

void LocalEngineDispatch::presentModelMissingFlow(const QString &providerName, std::function<void()> downloadAction)
{
    // Resolved before posting, so the alert uses the interface language that was set when the
    // model was found missing.
    const AppSupportedLocale locale = resolvedLocale(m_services.settings.interfaceLanguage());
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // After the session has ended, not inside it.
    m_services.scheduler.post([this, alive, locale, providerName, downloadAction = std::move(downloadAction)] {
        if (!alive.expired())
            showModelMissingAlert(locale, providerName, downloadAction);
    });
}

void LocalEngineDispatch::showModelMissingAlert(AppSupportedLocale locale, const QString &providerName,
                                                const std::function<void()> &downloadAction)
{
    // The localized texts mark the provider's place with "%@", so "%@ model" would become
    // "Paraformer model"; a text without the mark is left unchanged.
    const auto text = [&](const char *key) {
        return localizedText(QString::fromLatin1(key), locale).replace(QStringLiteral("%@"), providerName);
    };
    const ModelMissingAlertTexts texts{text("model_alert.title"), text("model_alert.message"),
                                       text("model_alert.download_now"), text("model_alert.later")};
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // The answer can come long after this call returns, so the callback owns a copy of the action
    // and checks the watch before running it. Declining does nothing.
    m_services.alert.open(texts, [alive, downloadAction](bool download) {
        if (download && !alive.expired())
            downloadAction();
    });
}

// The signal belongs to the notifier, so listeners connect to that object and not to the dispatch.
void LocalEngineDispatch::postNavigateToModelManager() { emit m_services.notifier.navigateToModelManager(); }

}  // namespace parlendo
