/*
 * Runs live speech recognition for one session at a time, from starting the capture to handing
 * over the final text. Audio buffers reach the recogniser or the analyzer's stream on the capture
 * thread, while levels, results and errors are handled on the GUI thread. attach() must come
 * before any start, since the start methods use the controller unchecked. Later answers are
 * matched against the session number, and the analyzer's set-up also against m_analyzerRun, which
 * cleanup() raises. After the release, stopAndRecognize() stops the audio and a timer bounds the
 * wait for the last result.
 */
#include "session/dispatch/systemspeechsession.h"

#include "core/scheduler.h"
#include "recognition/resampling.h"
#include "session/capture/audiotapdiagstats.h"
#include "session/capture/speechaudiotap.h"
#include "session/context/overlayindicatorrouter.h"
#include "session/context/sessiondiagnostics.h"
#include "session/insertion/finaltextprocessor.h"
#include "settings/recognitionlanguage.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace parlendo {

struct SystemSpeechSession::Locale {
    QString identifier;   // "zh-CN"
    QString displayName;  // quoted in messages
};

namespace {

// 16 kHz 16-bit mono, as the analyzer takes it. Each buffer is converted on its own.
std::optional<AnalyzerInputStream::Buffer> toAnalyzerInput(const AudioBuffer &buffer, double rate)
{
    const std::optional<std::vector<float>> samples = resampleTo16kMono({buffer}, rate);
    // A buffer that cannot be resampled or yields no samples is dropped by the caller; the stream
    // simply gets nothing for it.
    if (!samples || samples->empty())
        return std::nullopt;
    AnalyzerInputStream::Buffer out(samples->size());
    // The clamp keeps the product within 16 bits: 1.7 becomes 1.0 and gives 32767, where unclamped
    // it would be about 55704 and not fit. 0.5 gives 16383.5, which rounds away from zero to
    // 16384, and -1.0 gives -32767.
    std::transform(samples->begin(), samples->end(), out.begin(),
                   [](float s) { return std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)); });
    return out;
}

bool isUsableRate(double rate) { return std::isfinite(rate) && rate > 0; }

}  // namespace

SystemSpeechSession::SystemSpeechSession(SystemSpeechServices services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services))
{}

SystemSpeechSession::~SystemSpeechSession()
{
    // The tap must not reach this object once it is gone.
    m_services.audio.stop();
}

bool SystemSpeechSession::isCurrent(quint64 session) const
{
    // Also false before attach() and after the controller is destroyed, so code that has passed
    // this check may use m_controller without testing it again.
    return m_controller && m_controller->isCurrentSession(session);
}

SystemSpeechSession::Locale SystemSpeechSession::currentLocale() const
{
    // Looked up at each call rather than kept for the session, so a fallback that starts after the
    // alert uses the language stored by then.
    const RecognitionLanguage entry = RecognitionLanguage::find(m_services.settings.recognitionLanguage());
    return {entry.appleLocale, entry.displayName};
}

bool SystemSpeechSession::hasAnalyzer() const { return m_services.platform.hasSpeechAnalyzer(); }

void SystemSpeechSession::backToIdle()
{
    m_services.indicators.hideAll();
    m_controller->setState(VoiceSessionState::idle);
}

void SystemSpeechSession::handOffLevel(float level)
{
    // Levels arrive through queued calls, so the controller may be gone by the time one is
    // delivered.
    if (!m_controller)
        return;
    if (m_controller->shouldShowFloatingIndicator())
        m_services.indicators.updateLevel(level);
    m_controller->reportAudioLevel(level);
}

// ---- Classic recogniser ----

Result<void> SystemSpeechSession::startClassic()
{
    SessionContext &c = *m_controller;
    const Locale locale = currentLocale();
    // Each start makes a new recogniser for the current locale. The assignment destroys the
    // previous one, and its signal connections go with it.
    m_recognizer = m_services.platform.makeRecognizer(locale.identifier);
    c.log(QStringLiteral("speech: locale=") + locale.identifier + QStringLiteral(" (") + locale.displayName
          + QStringLiteral(")"));
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        const QString text = QStringLiteral("Speech 不可用（") + locale.displayName + QStringLiteral("）");
        return Error::make(QStringLiteral("Speech.1"), text, text);
    }

    // The input is prepared only to learn its sample rate, then stopped again; the real capture
    // starts further down with that rate. With no selected rate, 48000 is used.
    m_services.audio.prepareInput();
    const double rate = m_services.audio.selectedSampleRate().value_or(kFallbackSampleRate);
    m_services.audio.stop();
    if (!isUsableRate(rate)) {
        const QString text = QStringLiteral("无法创建音频格式 (sampleRate=") + decimalText(rate) + QStringLiteral(")");
        return Error::make(QStringLiteral("ParlendoAi.-1"), text, text);
    }

    // The number is captured by the handlers below, so a result that arrives after another session
    // has begun is ignored instead of being written into it.
    const quint64 session = c.currentSession();
    ClassicSpeechRecognizer *recognizer = m_recognizer.get();
    connect(recognizer, &ClassicSpeechRecognizer::partialResult, this, [this, session](const QString &text) {
        if (!isCurrent(session))
            return;
        // Each partial result replaces the pending text as a whole, unlike the analyzer path,
        // where finished segments are put in front of it.
        m_controller->text().pendingInterimText = text;
        m_services.routes.handleInterim(text);
    });
    connect(recognizer, &ClassicSpeechRecognizer::finalResult, this,
            [this, session](const QString &text) { handleSpeechFinal(session, text); });
    connect(recognizer, &ClassicSpeechRecognizer::failed, this,
            [this, session](const QString &description) { handleSpeechError(session, description); });

    const QPointer<SystemSpeechSession> self = this;
    // The capture callback holds a plain pointer, so the recogniser must outlive the tap.
    // cleanup() therefore keeps the object, and the destructor stops the audio before the members
    // are destroyed.
    const Result<void> started = m_services.audio.start(rate, [self, recognizer](const AudioBuffer &buffer) {
        // Capture thread: the recogniser takes audio from any thread; the level goes to the GUI.
        recognizer->appendAudio(buffer);
        const float level = rmsLevel(buffer);
        QMetaObject::invokeMethod(
            self.data(),
            [self, level] {
                if (self)
                    self->handOffLevel(level);
            },
            Qt::QueuedConnection);
    });
    // The task starts only once the capture is running. A failed start is returned to the caller,
    // which has to report it; nothing is shown to the user here.
    if (!started)
        return started;
    recognizer->startTask(m_services.settings.customDictionaryWords());
    return {};
}

// The match on the description is case-sensitive and decides only whether the user sees an error.
// Either way the session returns to idle and is cleaned up.
void SystemSpeechSession::handleSpeechError(quint64 session, const QString &description)
{
    if (!isCurrent(session))
        return;
    SessionContext &c = *m_controller;
    c.log(QStringLiteral("speech: ERROR ") + description);
    // A press too short to hear anything ends in these; it is no error to the user.
    if (description.contains(QLatin1String("Corrupt")) || description.contains(QLatin1String("retry")))
        c.log(QStringLiteral("speech: 忽略短按导致的错误"));
    else
        c.reportError(QStringLiteral("ASR 出错：") + description);
    backToIdle();
    c.cleanupRecognition();
}

void SystemSpeechSession::handleSpeechFinal(quint64 session, const QString &text)
{
    if (!isCurrent(session))
        return;
    SessionContext &c = *m_controller;
    // The final result settles the session, so the timer set at the release is cancelled before
    // anything else; left running, it could report a timeout for text that has already arrived.
    c.cancelFinishTimeout();
    const QString cleaned = removeASRRepetition(text);
    c.text().latestFinalText = cleaned;
    if (cleaned != text)
        c.log(QStringLiteral("session: ASR 去重 Apple %1→%2").arg(graphemeCount(text)).arg(graphemeCount(cleaned)));
    c.dupTrace(QStringLiteral("Apple isFinal ") + logPreview(cleaned));
    c.log(QStringLiteral("speech: FINAL '") + cleaned + QStringLiteral("'"));
    c.reportInterim(QString());
    c.reportInterim(QStringLiteral("纠错中..."));
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // The commit runs from the scheduler, after this signal handler. The object may be gone or
    // another session current by then, so both are checked again and the text is dropped if either
    // is the case.
    m_services.scheduler.post([this, alive, session, cleaned] {
        if (!alive.expired() && isCurrent(session))
            m_services.routes.commitSpeechFinal(cleaned);
    });
}

// Ends the session with an error and commits nothing, even if interim text is pending; the
// analyzer's timeout, in contrast, commits that text.
void SystemSpeechSession::handleSpeechTimeout()
{
    m_controller->reportError(QStringLiteral("识别超时"));
    backToIdle();
    m_controller->cleanupRecognition();
}

// ---- Finish after the release ----

void SystemSpeechSession::stopAndRecognize(ASRProviderType, quint64 session)
{
    if (!isCurrent(session))
        return;
    // m_analyzer exists only from the end of the model check until cleanup(). A release during the
    // set-up, or after a fallback to the classic recogniser, therefore takes the 2.5 s branch
    // below.
    if (hasAnalyzer() && m_analyzer) {
        finishSpeechAnalyzer(session);
        return;
    }
    // The request stays alive so that it can still deliver its final result.
    m_controller->stopAudioIfRunning(false);
    m_controller->scheduleFinishTimeout(session, kClassicFinishTimeout, [this] { handleSpeechTimeout(); });
}

void SystemSpeechSession::endAudio()
{
    // The capture stops first so that no further buffer is produced for a request or stream that
    // has been told its input is over.
    m_services.audio.stop();
    if (m_recognizer)
        m_recognizer->endAudio();
    // Dropping the pointer also tells afterModelStatus() that the release came during the set-up.
    // The capture callback has its own shared reference, so the stream stays valid for a buffer
    // still being handled.
    if (m_stream) {
        m_stream->finish();
        m_stream.reset();
    }
}

void SystemSpeechSession::cleanup()
{
    // Set-up steps still waiting for the platform compare their captured run with this one and
    // stop. The session number alone would not do, because a clean-up can happen within the same
    // session.
    ++m_analyzerRun;
    if (m_recognizer) {
        m_recognizer->cancelTask();
        m_recognizer->disconnect(this);
    }
    // The analyzer is destroyed, while the classic recogniser above is only cancelled and
    // disconnected. Each part is tested for null, so repeated calls do no harm. m_modelReady is
    // left alone, since it holds for later sessions too.
    if (m_analyzer) {
        m_analyzer->cancel();
        m_analyzer->disconnect(this);
        m_analyzer.reset();
    }
    if (m_stream) {
        m_stream->finish();
        m_stream.reset();
    }
    m_transcriberReady = false;
}

// ---- Analyzer ----

void SystemSpeechSession::fallBack()
{
    // startClassic() only returns its errors, so they are shown here. An empty message is replaced
    // by the error's log text, so the user does not see a bare prefix.
    const Result<void> started = startClassic();
    if (!started) {
        const Error &e = started.error();
        m_controller->reportError(QStringLiteral("识别启动失败：") + (e.message.isEmpty() ? e.logText() : e.message));
        backToIdle();
    }
}

void SystemSpeechSession::startAnalyzer()
{
    SessionContext &c = *m_controller;
    const Locale locale = currentLocale();
    c.log(QStringLiteral("speechAnalyzer: start locale=") + locale.identifier);
    // An empty optional does not equal false, so the first start, with the model still unchecked,
    // goes on to the check. Only a model already found missing takes this shortcut.
    if (m_modelReady == false) {
        c.log(QStringLiteral("speechAnalyzer: model not ready, fallback to SFSpeech"));
        fallBack();
        return;
    }
    m_services.audio.prepareInput();
    const double rate = m_services.audio.selectedSampleRate().value_or(kFallbackSampleRate);
    m_services.audio.stop();
    if (!isUsableRate(rate)) {
        c.log(QStringLiteral("speechAnalyzer: failed to create float format"));
        fallBack();
        return;
    }

    // Each start gets a new stream and forgets the earlier segments; otherwise text from the last
    // session would be put in front of this one's.
    m_stream = std::make_shared<AnalyzerInputStream>(64);
    m_finalized.clear();
    m_resultsEnded = false;
    const std::shared_ptr<AnalyzerInputStream> stream = m_stream;
    const QPointer<SystemSpeechSession> self = this;
    // The conversion to 16-bit samples runs on the capture thread. The lambda shares ownership of
    // the stream, so endAudio() can release m_stream without invalidating it.
    const Result<void> started = m_services.audio.start(rate, [self, stream, rate](const AudioBuffer &buffer) {
        if (std::optional<AnalyzerInputStream::Buffer> converted = toAnalyzerInput(buffer, rate))
            stream->yield(std::move(*converted));
        const float level = rmsLevel(buffer);
        QMetaObject::invokeMethod(
            self.data(),
            [self, level] {
                if (self)
                    self->handOffLevel(level);
            },
            Qt::QueuedConnection);
    });
    if (!started) {
        const Error &e = started.error();
        c.log(QStringLiteral("speechAnalyzer: audio engine start FAILED: ") + e.logText());
        c.reportError(QStringLiteral("音频引擎启动失败：") + (e.message.isEmpty() ? e.logText() : e.message));
        backToIdle();
        return;
    }
    // The set-up runs while the user already speaks; audio waits in the stream meanwhile.
    const quint64 session = c.currentSession();
    const quint64 run = m_analyzerRun;
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    // Capture is already running at this point, and startAnalyzer() returns without waiting for
    // the locale and model checks.
    m_services.scheduler.post([this, alive, session, run] {
        if (!alive.expired())
            runSpeechAnalyzerSession(session, run);
    });
    c.log(QStringLiteral("speechAnalyzer: started (async setup in progress)"));
}

void SystemSpeechSession::runSpeechAnalyzerSession(quint64 session, quint64 run)
{
    if (!isCurrent(session) || run != m_analyzerRun)
        return;
    const Locale locale = currentLocale();
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    m_services.platform.reserveLocale(locale.identifier, [this, alive, session, run, locale](Result<bool> reserved) {
        if (alive.expired() || !isCurrent(session) || run != m_analyzerRun)
            return;
        // A failed reservation is only logged. Whether the analyzer can be used is decided by the
        // asset status requested next.
        if (reserved)
            m_controller->log(QStringLiteral("speechAnalyzer: reserve locale=") + locale.identifier
                              + QStringLiteral(" result=") + boolText(reserved.value()));
        else
            m_controller->log(QStringLiteral("speechAnalyzer: reserve failed: ") + reserved.error().logText());
        // Only the lifetime is checked here, because afterModelStatus() makes the session and run
        // checks itself.
        m_services.platform.assetStatus(locale.identifier, [this, alive, session, run](SpeechAssetStatus status) {
            if (!alive.expired())
                afterModelStatus(session, run, status);
        });
    });
}

void SystemSpeechSession::afterModelStatus(quint64 session, quint64 run, SpeechAssetStatus status)
{
    if (!isCurrent(session) || run != m_analyzerRun)
        return;
    SessionContext &c = *m_controller;
    c.log(QStringLiteral("speechAnalyzer: model status=") + rawValue(status));
    // Relies on the order of the enumeration: each status ranked below installed counts as a
    // missing model, and later starts then skip the analyzer.
    if (status < SpeechAssetStatus::installed) {
        m_modelReady = false;
        c.log(QStringLiteral("speechAnalyzer: model not installed, fallback to SFSpeech"));
        // Capture and set-up end before the alert opens. The fallback starts a fresh capture after
        // the alert is dismissed, so what was said before is not carried over.
        c.stopAudioIfRunning(false);
        c.cleanupRecognition();
        const QString name = currentLocale().displayName;
        const LifetimeGuard::Watch alive = m_lifetime.watch();
        m_services.alert.open(
            {QStringLiteral("需要下载 Apple 语音模型"),
             QStringLiteral("新版语音识别引擎需要先下载「") + name + QStringLiteral("」语音模型。\n\n")
                 + QStringLiteral("请前往：系统设置 → 通用 → 键盘 → 听写 → 语言，添加「") + name
                 + QStringLiteral("」。\n\n") + QStringLiteral("下载完成后重新使用即可。当前将使用旧版引擎。"),
             QStringLiteral("好的")},
            [this, alive, session] {
                // The run is not compared, because a clean-up raises it and one was requested just
                // before the alert. A session that is no longer current gets no fallback.
                if (!alive.expired() && isCurrent(session))
                    fallBack();
            });
        return;
    }
    m_modelReady = true;
    m_transcriberReady = true;

    const QStringList words = m_services.settings.customDictionaryWords();
    if (!words.isEmpty())
        c.log(QStringLiteral("speechAnalyzer: contextualStrings set (%1 terms)").arg(words.size()));
    const std::shared_ptr<AnalyzerInputStream> input = m_stream ? m_stream : std::make_shared<AnalyzerInputStream>(64);
    if (!m_stream)
        input->finish();  // the release came first: nothing more will be heard
    m_analyzer = m_services.platform.makeAnalyzer(currentLocale().identifier, words, input);
    // No fallback to the classic recogniser here: the session ends with an error and is cleaned
    // up.
    if (!m_analyzer) {
        handleResultsError(QStringLiteral("analyzer unavailable"));
        return;
    }
    c.log(QStringLiteral("speechAnalyzer: analyzer created, consuming results..."));
    // These handlers do not check the session. They depend on cleanup() disconnecting the
    // analyzer, so that a replaced one can no longer reach them.
    connect(m_analyzer.get(), &SpeechAnalyzer::result, this, &SystemSpeechSession::handleAnalyzerResult);
    connect(m_analyzer.get(), &SpeechAnalyzer::finished, this, &SystemSpeechSession::handleResultsEnd);
    connect(m_analyzer.get(), &SpeechAnalyzer::failed, this, &SystemSpeechSession::handleResultsError);
}

// Final segments accumulate, and interim text is only the unfinished tail behind them. After the
// final "hello ", the interim "wor" is shown as "hello wor"; the final "world" then makes
// m_finalized "hello world". A final segment does not itself call the interim route.
void SystemSpeechSession::handleAnalyzerResult(const QString &text, bool isFinal)
{
    SessionContext &c = *m_controller;
    if (isFinal) {
        m_finalized += text;
        c.text().latestFinalText = m_finalized;
        c.log(QStringLiteral("speechAnalyzer: final segment '") + text + QStringLiteral("'"));
        return;
    }
    const QString interim = m_finalized + text;
    c.text().pendingInterimText = interim;
    m_services.routes.handleInterim(interim);
}

void SystemSpeechSession::handleResultsEnd()
{
    SessionContext &c = *m_controller;
    // Set before the commit so that a finalise answer arriving later does not start a timeout for
    // a session that is already settled.
    m_resultsEnded = true;
    c.cancelFinishTimeout();
    // Finished segments take precedence; the last interim text is used only when no segment was
    // finalised. If both are empty, the user is told that no speech was heard.
    const QString text = !m_finalized.isEmpty() ? m_finalized : c.text().pendingInterimText;
    if (text.isEmpty()) {
        c.log(QStringLiteral("speechAnalyzer: no text produced"));
        c.reportError(QStringLiteral("未检测到语音，请靠近麦克风重试"));
        backToIdle();
        c.cleanupRecognition();
        return;
    }
    const QString cleaned = removeASRRepetition(text);
    c.text().latestFinalText = cleaned;
    c.dupTrace(QStringLiteral("SpeechAnalyzer final ") + logPreview(cleaned));
    c.log(QStringLiteral("speechAnalyzer: FINAL '") + cleaned + QStringLiteral("'"));
    c.reportInterim(QString());
    c.reportInterim(QStringLiteral("纠错中..."));
    // The commit may finish after the controller has been destroyed, hence the guarded pointer.
    const QPointer<SessionContext> controller = m_controller;
    m_services.routes.commitFinalWithCorrection(cleaned, [controller] {
        if (controller)
            controller->cleanupRecognition();
    });
}

void SystemSpeechSession::handleResultsError(const QString &description)
{
    SessionContext &c = *m_controller;
    c.log(QStringLiteral("speechAnalyzer: results error: ") + description);
    // A cancellation is logged but not shown as an error; the session still goes idle and is
    // cleaned up.
    if (!description.contains(QLatin1String("cancelled")))
        c.reportError(QStringLiteral("ASR 出错：") + description);
    backToIdle();
    c.cleanupRecognition();
}

// Needs a current session and an existing analyzer, both checked by stopAndRecognize(). The audio
// is stopped first, so the analyzer finalises a closed input.
void SystemSpeechSession::finishSpeechAnalyzer(quint64 session)
{
    SessionContext &c = *m_controller;
    c.log(QStringLiteral("speechAnalyzer: finishing"));
    c.stopAudioIfRunning(false);
    c.cancelFinishTimeout();
    const LifetimeGuard::Watch alive = m_lifetime.watch();
    const quint64 run = m_analyzerRun;
    // The 3 s are counted from the answer to this call, not from the release, and also start when
    // finalising failed, since results may still arrive.
    m_analyzer->finalizeThroughEndOfInput([this, alive, session, run](Result<void> outcome) {
        if (alive.expired() || !isCurrent(session) || run != m_analyzerRun)
            return;
        if (outcome)
            m_controller->log(QStringLiteral("speechAnalyzer: finalized"));
        else
            m_controller->log(QStringLiteral("speechAnalyzer: finalize error: ") + outcome.error().logText());
        // Results that ended while finalising have settled the session already.
        if (!m_resultsEnded)
            m_controller->scheduleFinishTimeout(session, kAnalyzerFinishTimeout,
                                                [this] { handleSpeechAnalyzerTimeout(); });
    });
}

void SystemSpeechSession::handleSpeechAnalyzerTimeout()
{
    SessionContext &c = *m_controller;
    c.log(QStringLiteral("speechAnalyzer: timeout, using pending interim"));
    // Pending text already contains the segments finalised before it, as handleAnalyzerResult()
    // joins them, so committing it keeps the earlier part of the dictation.
    if (c.text().pendingInterimText.isEmpty()) {
        c.reportError(QStringLiteral("识别超时"));
        backToIdle();
        c.cleanupRecognition();
        return;
    }
    const QPointer<SystemSpeechSession> self = this;
    // Going idle and cleaning up wait until the commit is over. Either object may have gone by
    // then, so both pointers are tested.
    m_services.routes.commitFinalWithCorrection(c.text().pendingInterimText, [self] {
        if (!self || !self->m_controller)
            return;
        self->backToIdle();
        self->m_controller->cleanupRecognition();
    });
}

}  // namespace parlendo
