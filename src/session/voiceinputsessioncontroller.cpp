#include "session/voiceinputsessioncontroller.h"

#include "core/log.h"
#include "platform/keys/modifierkeysource.h"
#include "platform/sleep/sleepnotifier.h"
#include "session/capture/localaudiocapture.h"
#include "session/context/overlayindicatorrouter.h"
#include "session/context/sessiondiagnostics.h"
#include "session/dispatch/recognitiondispatch.h"
#include "session/dispatch/systemspeechrecognizer.h"
#include "session/insertion/finaltextpipeline.h"
#include "session/sessionsettings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace parlendo {

using namespace std::chrono_literals;

namespace {

bool canStartFrom(VoiceSessionState state)
{
    return state == VoiceSessionState::idle || state == VoiceSessionState::committed
           || state == VoiceSessionState::cancelled;
}

bool isCapturing(VoiceSessionState state)
{
    return state == VoiceSessionState::armed || state == VoiceSessionState::recording;
}

QString userText(const Error &error)
{
    return !error.message.isEmpty() ? error.message : !error.detail.isEmpty() ? error.detail : error.code;
}

std::chrono::milliseconds wholeMilliseconds(double seconds)
{
    return std::chrono::milliseconds(std::lround(seconds * 1000.0));
}

}  // namespace

VoiceInputSessionController::VoiceInputSessionController(SessionServices services, QObject *parent)
    : SessionContext(parent),
      m_services(services),
      m_ownProcessId(QCoreApplication::applicationPid())
{}

VoiceInputSessionController::~VoiceInputSessionController() = default;

double VoiceInputSessionController::secondsNow() const
{
    const auto sinceEpoch = m_services.scheduler.now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count();
}

Scheduler::TaskId VoiceInputSessionController::later(std::chrono::milliseconds delay, std::function<void()> work)
{
    return m_services.scheduler.postAfter(delay, m_lifetime.guarded(std::move(work)));
}

// ---- Session lifecycle ----

void VoiceInputSessionController::setState(VoiceSessionState state)
{
    m_state = state;
    onStateChanged(rawValue(state));
}

void VoiceInputSessionController::startSession()
{
    const ASRProviderType provider = m_services.settings.provider();
    onLog(QStringLiteral("session: start (") + rawValue(provider) + QStringLiteral(")"));
    ++m_currentSession;
    dupTrace(QStringLiteral("startSession provider=") + rawValue(provider));
    setState(VoiceSessionState::armed);
    // The interim throttle's clock runs on across sessions.
    const double lastInjectTime = m_text.lastInjectTime;
    m_text = SessionText();
    m_text.lastInjectTime = lastInjectTime;
    onError(QString());
    cancelFinishTimeout();
    if (m_tailBufferTask) {
        m_services.scheduler.cancel(*m_tailBufferTask);
        m_tailBufferTask.reset();
    }
    m_recordingStartTime.reset();
    const quint64 session = m_currentSession;
    const FocusCapture capture = readFocusTarget();
    if (!isStillStarting(session)) {
        // A release (or a release and the next press) was handled while the capture waited: the
        // session has been finished without a recording; starting one now would leave it running.
        dupTrace(QStringLiteral("startSession s=%1 放弃：捕获焦点期间已松开 state=").arg(session) + rawValue(m_state));
        onLog(QStringLiteral("session: released during capture, not recording"));
        return;
    }
    takeFocusTarget(capture);
    if (m_capturedPasswordField) {
        // Nothing is recorded for a password field: no text exists to be typed or logged.
        onLog(QStringLiteral("session: password field focused, dictation refused"));
        onError(kPasswordFieldMessage);
        m_services.indicators.hideAll();
        setState(VoiceSessionState::idle);
        return;
    }
    // From here on nothing waits on another application until the recording runs.
    dupDebugLine(QStringLiteral("startSession/captured"), capture.description, std::nullopt);
    // The sound system sets the recording up while the indicator shows.
    if (provider != ASRProviderType::apple)
        m_services.audio.prepareStart();
    showIndicatorForStart();

    const Result<void> started = startCapture(provider);
    if (!started) {
        onLog(QStringLiteral("session: start FAILED: ") + started.error().logText());
        onError(QStringLiteral("识别启动失败：") + userText(started.error()));
        m_services.indicators.hideAll();
        setState(VoiceSessionState::idle);
        return;
    }
    // Once the recording runs, as reading another program's clipboard waits on that program; the
    // program may quit before the paste and take its content along.
    m_services.finalText.saveClipboard();
}

bool VoiceInputSessionController::isStillStarting(quint64 session) const
{
    return session == m_currentSession && m_state == VoiceSessionState::armed;
}

void VoiceInputSessionController::showIndicatorForStart()
{
    if (shouldShowFloatingIndicator())
        m_services.indicators.setPhase(FloatingIndicatorPhase::recording);
    if (shouldShowFloatingIndicator())
        m_services.indicators.show(m_capturedElementFrame);
}

Result<void> VoiceInputSessionController::startCapture(ASRProviderType provider)
{
    if (provider != ASRProviderType::apple) {
        Result<void> started = m_services.audio.start();
        if (started)
            m_recordingStartTime = m_services.scheduler.now();
        return started;
    }
    if (m_services.systemSpeech.hasAnalyzer()) {
        m_services.systemSpeech.startAnalyzer();
        return {};
    }
    return m_services.systemSpeech.startClassic();
}

void VoiceInputSessionController::finishSession()
{
    const ASRProviderType provider = m_services.settings.provider();
    if (!isCapturing(m_state)) {
        if (m_state == VoiceSessionState::finalizing) {
            dupTrace(QStringLiteral("finishSession 忽略 (已在 finalizing)"));
            onLog(QStringLiteral("session: finish 忽略 (已在 finalizing，避免重复上屏)"));
        } else {
            dupTrace(QStringLiteral("finishSession 忽略 state=") + rawValue(m_state));
            onLog(QStringLiteral("session: finish 忽略 (state=") + rawValue(m_state) + QStringLiteral(")"));
        }
        return;
    }
    dupTrace(QStringLiteral("finishSession → finalizing provider=") + rawValue(provider));
    onLog(QStringLiteral("session: finish (") + rawValue(provider) + QStringLiteral(")"));

    const auto t0 = m_services.scheduler.now();
    setState(VoiceSessionState::finalizing);
    if (shouldShowFloatingIndicator())
        m_services.indicators.setPhase(FloatingIndicatorPhase::transcribing);
    const double elapsedMs = std::chrono::duration<double, std::milli>(m_services.scheduler.now() - t0).count();
    printLine(QString::asprintf("⏱️ [Perf] finishSession: state+floatingUpdate %.1fms", elapsedMs));

    const quint64 session = m_currentSession;
    if (provider != ASRProviderType::apple && m_recordingStartTime) {
        using Seconds = std::chrono::duration<double>;
        const double elapsed = Seconds(m_services.scheduler.now() - *m_recordingStartTime).count();
        const double wait =
            std::max(Seconds(kTailBuffer).count(), std::max(0.0, Seconds(kShortestRecording).count() - elapsed));
        onLog(QStringLiteral("session: [TailBuffer] 等待%1ms (录音%2ms)")
                  .arg(wholeMilliseconds(wait).count())
                  .arg(wholeMilliseconds(elapsed).count()));
        m_tailBufferTask = later(wholeMilliseconds(wait), [this, provider, session] {
            m_tailBufferTask.reset();
            afterTailBuffer(provider, session);
        });
        return;
    }
    m_services.dispatch.stopAndRecognize(provider, session);
}

void VoiceInputSessionController::afterTailBuffer(ASRProviderType provider, quint64 session)
{
    if (m_state != VoiceSessionState::finalizing || !isCurrentSession(session))
        return;
    m_services.dispatch.stopAndRecognize(provider, session);
}

void VoiceInputSessionController::manualStart()
{
    onLog(QStringLiteral("manual: startSession()"));
    dupTrace(QStringLiteral("manualStart state=") + rawValue(m_state));
    if (canStartFrom(m_state))
        startSession();
    else
        onLog(QStringLiteral("manual: ignored (state=") + rawValue(m_state) + QStringLiteral(")"));
}

void VoiceInputSessionController::manualStop()
{
    onLog(QStringLiteral("manual: finishSession()"));
    dupTrace(QStringLiteral("manualStop state=") + rawValue(m_state));
    if (isCapturing(m_state))
        finishSession();
    else
        onLog(QStringLiteral("manual: ignored (state=") + rawValue(m_state) + QStringLiteral(")"));
}

void VoiceInputSessionController::toggleDictation()
{
    const QString state = rawValue(m_state);
    onLog(QStringLiteral("toggle: (state=%1 hotkeyDown=%2)").arg(state, boolText(m_hotkeyDown)));
    dupTrace(QStringLiteral("toggle state=") + state);
    if (isCapturing(m_state)) {
        if (m_hotkeyDown)
            handleHotkey(false);
        else
            manualStop();
        return;
    }
    if (!canStartFrom(m_state)) {
        onLog(QStringLiteral("toggle: ignored (state=") + state + QStringLiteral(")"));
        return;
    }
    // A press whose session ended without its release (a refused password field, a failed start)
    // would swallow this one: it is released first, as the key would have been.
    if (m_hotkeyDown)
        handleHotkey(false);
    handleHotkey(true);
}

void VoiceInputSessionController::registerSystemObservers()
{
    if (m_observersRegistered)
        return;
    m_observersRegistered = true;
    connect(&m_services.audio, &LocalAudioCapture::configurationChanged, this, [this] {
        if (m_state == VoiceSessionState::recording)
            stopForSystemEvent(QStringLiteral("system: 音频配置变更，停止录音"));
    });
    connect(&m_services.sleep, &SleepNotifier::willSleep, this, [this] {
        if (m_state == VoiceSessionState::recording)
            stopForSystemEvent(QStringLiteral("system: 系统即将睡眠，停止录音"));
    });
    connect(&m_services.audio, &LocalAudioCapture::levelMeasured, this, &VoiceInputSessionController::handleAudioLevel);
    connect(&m_services.audio, &LocalAudioCapture::logLine, this, [this](const QString &line) { onLog(line); });
    connect(&m_services.audio, &LocalAudioCapture::silenceDetected, this, [this](double seconds) {
        onLog(QString::asprintf("VAD: 静音 %.1fs，自动停止录音", seconds));
        finishSession();
    });
}

void VoiceInputSessionController::stopForSystemEvent(const QString &logLine)
{
    onLog(logLine);
    stopAudioIfRunning(true);
    cleanupRecognition();
    onInterim(QString());
    m_services.indicators.hideAll();
    setState(VoiceSessionState::idle);
}

void VoiceInputSessionController::stopAudioIfRunning(bool cleanup)
{
    if (m_services.audio.isRunning())
        m_services.audio.stop();
    m_services.systemSpeech.endAudio();
    if (cleanup)
        cleanupRecognition();
}

void VoiceInputSessionController::cleanupRecognition() { m_services.systemSpeech.cleanup(); }

bool VoiceInputSessionController::shouldShowFloatingIndicator() const
{
    if (suppressScreenFloatingIndicator)
        return !isMainWindowKey();
    return !(m_capturedFocusPID && *m_capturedFocusPID == m_ownProcessId);
}

void VoiceInputSessionController::handleAudioLevel(float level)
{
    if (shouldShowFloatingIndicator())
        m_services.indicators.updateLevel(level);
    onAudioLevel(level);
    if (m_state == VoiceSessionState::armed)
        setState(VoiceSessionState::recording);
    if (shouldShowFloatingIndicator())
        m_services.indicators.setPhase(FloatingIndicatorPhase::recording);
}

// ---- Answers of later steps, each for its own session ----

void VoiceInputSessionController::scheduleFinishTimeout(quint64 session, std::chrono::milliseconds limit,
                                                        std::function<void()> onTimeout)
{
    cancelFinishTimeout();
    m_finishTimeoutTask = later(limit, [this, session, onTimeout = std::move(onTimeout)] {
        m_finishTimeoutTask.reset();
        if (isCurrentSession(session) && m_state == VoiceSessionState::finalizing)
            onTimeout();
    });
}

void VoiceInputSessionController::cancelFinishTimeout()
{
    if (!m_finishTimeoutTask)
        return;
    m_services.scheduler.cancel(*m_finishTimeoutTask);
    m_finishTimeoutTask.reset();
}

void VoiceInputSessionController::deliverFinalText(quint64 session, const QString &text)
{
    if (!isCurrentSession(session)) {
        dupTrace(QStringLiteral("drop late final text of s=%1").arg(session));
        return;
    }
    m_services.finalText.process(session, text);
}

void VoiceInputSessionController::failSession(quint64 session, const QString &logLine, const QString &error)
{
    if (!isCurrentSession(session)) {
        dupTrace(QStringLiteral("drop late failure of s=%1").arg(session));
        return;
    }
    if (!logLine.isEmpty())
        onLog(logLine);
    if (!error.isEmpty())
        onError(error);
    onInterim(QString());
    m_services.indicators.hideAll();
    setState(VoiceSessionState::idle);
}

// ---- Diagnostics ----

void VoiceInputSessionController::dupTrace(const QString &message) const
{
    printLine(QStringLiteral("[ParlendoAi][DupTrace] s=%1 | ").arg(m_currentSession) + message);
}

void VoiceInputSessionController::dupDebug(const QString &message) const
{
    const QString line = QStringLiteral("[DupDebug] s=%1 | ").arg(m_currentSession) + message;
    printLine(QStringLiteral("[ParlendoAi]") + line);
    onLog(line);
}

void VoiceInputSessionController::dupDebugSnapshot(const QString &label, const std::optional<QString> &finalText) const
{
    dupDebugLine(label, focusSnapshot(), finalText);
}

void VoiceInputSessionController::dupDebugLine(const QString &label, const QString &focus,
                                               const std::optional<QString> &finalText) const
{
    QString message = label + QStringLiteral(" | ") + focus + QStringLiteral(" | base=") + logPreview(m_baseText)
                      + QStringLiteral(" interim=") + logPreview(m_text.lastInjectedInterim)
                      + QStringLiteral(" injected=") + QString::number(m_text.injectedCharCount);
    if (finalText)
        message += QStringLiteral(" final=") + logPreview(*finalText);
    dupDebug(message);
}

void VoiceInputSessionController::scheduleDupDebugSnapshot(const QString &label,
                                                           const std::optional<QString> &finalText,
                                                           std::chrono::milliseconds delay)
{
    later(delay, [this, label, finalText] { dupDebugSnapshot(label, finalText); });
}

}  // namespace parlendo
