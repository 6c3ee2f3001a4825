#pragma once

#include "core/scheduler.h"
#include "platform/accessibility/accessibility.h"
#include "session/voiceinputcgbridge.h"
#include "settings/sharedmodels.h"

#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace parlendo {

class AccessibilityGuide;
class AppNotifier;
class FinalTextPipeline;
class LocalAudioCapture;
class ModifierKeySource;
class OverlayIndicatorRouter;
class PermissionGrants;
class RecognitionDispatch;
class SceneDetection;
class SessionSettings;
class SleepNotifier;
class SystemSpeechRecognizer;

// Everything the session reaches outside itself; all must outlive the controller.
struct SessionServices {
    SessionSettings &settings;
    Scheduler &scheduler;
    ModifierKeySource &keys;
    Accessibility &accessibility;
    SleepNotifier &sleep;
    LocalAudioCapture &audio;
    SystemSpeechRecognizer &systemSpeech;
    RecognitionDispatch &dispatch;
    FinalTextPipeline &finalText;
    OverlayIndicatorRouter &indicators;
    SceneDetection &scenes;
    PermissionGrants &grants;
    AccessibilityGuide &guide;
    AppNotifier &notifier;
};

// The spine of dictation: one session at a time, from the hotkey press through capture to the
// hand-over of the recording, with the state machine every later step reads. Reports through six
// callbacks, called synchronously on the GUI thread. GUI thread only.
//
// Sessions are numbered (the number also appears in trace lines as s=…); delayed work and
// recognition answers carry that number, and whatever names an older session than the current one
// is dropped.
class VoiceInputSessionController final : public QObject {
    Q_OBJECT
public:
    explicit VoiceInputSessionController(SessionServices services, QObject *parent = nullptr);
    ~VoiceInputSessionController() override;

    using TextCallback = std::function<void(const QString &)>;
    TextCallback onStateChanged = [](const QString &) {};
    TextCallback onInterim = [](const QString &) {};
    TextCallback onFinal = [](const QString &) {};
    TextCallback onError = [](const QString &) {};
    TextCallback onLog = [](const QString &) {};
    std::function<void(float)> onAudioLevel = [](float) {};

    // Set by the main window while its voice-input page is selected; alongside it, whether that
    // window is the active one (the page shows its own indicator then).
    bool suppressScreenFloatingIndicator = false;
    std::function<bool()> isMainWindowKey = [] { return false; };

    // Session lifecycle.
    void startSession();
    void finishSession();
    void manualStart();
    void manualStop();
    void registerSystemObservers();
    void stopAudioIfRunning(bool cleanup);
    void cleanupRecognition();
    bool shouldShowFloatingIndicator() const;
    void handleAudioLevel(float level);

    // What later steps of a session use: the session number, the one pending recognition
    // time-out, delivery of answers, and the common failure ending. Each drops work whose session
    // is no longer the current one.
    quint64 currentSession() const { return m_dupTraceSession; }
    bool isCurrentSession(quint64 session) const { return session == m_dupTraceSession; }
    void setState(VoiceSessionState state);
    // Replaces the pending time-out; it acts only if its session is current and still finalizing.
    void scheduleFinishTimeout(quint64 session, std::chrono::milliseconds limit, std::function<void()> onTimeout);
    void cancelFinishTimeout();
    void deliverFinalText(quint64 session, const QString &text);
    // Ends a failed session: the log line (if any), the error (if any), the interim text cleared,
    // indicators hidden, idle.
    void failSession(quint64 session, const QString &logLine, const QString &error);

    // Hotkeys.
    void installHotkeyMonitors();
    void removeHotkeyMonitors();
    void installEventTap(int attempt);
    void handleFlagsChanged(quint16 keyCode, quint64 flags);
    void handleHotkey(bool down);

    // Permissions.
    void requestPermissions();
    void handleMicrophoneAccess(bool granted);
    void handleSpeechAuthorization(int status);
    void startAccessibilityPolling();
    void accessibilityPollTick();
    void showAccessibilityGuideAlert();
    void showAccessibilityPermissionPanel(const std::optional<QString> &localeIdentifier);
    void startAccessibilityTrustPolling(std::function<bool()> check);

    // Focus.
    void captureFocusTarget();
    bool hasFocusedElement() const;

    // Diagnostics.
    void dupTrace(const QString &message) const;
    void dupDebug(const QString &message) const;
    void dupDebugSnapshot(const QString &label, const std::optional<QString> &finalText) const;
    void scheduleDupDebugSnapshot(const QString &label, const std::optional<QString> &finalText,
                                  std::chrono::milliseconds delay);
    QString focusSnapshot() const;

    VoiceSessionState state() const { return m_state; }
    SessionMode currentSessionMode() const { return m_currentSessionMode; }
    SceneType currentScene() const { return m_currentScene; }
    bool hotkeyDown() const { return m_hotkeyDown; }
    void setHotkeyDown(bool down) { m_hotkeyDown = down; }
    bool isEventTapInstalled() const { return m_hotkeyEventTap; }
    bool isGlobalMonitorInstalled() const { return m_globalFlagsMonitor; }
    bool isAccessibilityPolling() const { return m_accessibilityPollTimer.has_value(); }
    bool isTrustPolling() const { return m_trustPollTimer.has_value(); }

    // The captured focus target.
    AccessibleElementPtr targetElement() const { return m_targetElement; }
    void clearTargetElement() { m_targetElement.reset(); }
    std::optional<QRect> capturedElementFrame() const { return m_capturedElementFrame; }
    std::optional<qint64> capturedFocusPID() const { return m_capturedFocusPID; }
    QString baseText() const { return m_baseText; }
    bool canRealtimeInject() const { return m_canRealtimeInject; }
    void setCanRealtimeInject(bool can) { m_canRealtimeInject = can; }

    // Per-session text state written by the recognisers and the insertion.
    QString latestFinalText;
    QString pendingInterimText;
    QString lastInjectedInterim;
    int injectedCharCount = 0;
    bool isProcessingFinalCommit = false;
    double lastInjectTime = 0;
    static constexpr double kInjectThrottleInterval = 0.1;
    static constexpr quint64 kFloatingCompletionHoldNanoseconds = 100'000'000;

    // The process that counts as "this application" for the indicator rule.
    void setOwnProcessId(qint64 pid) { m_ownProcessId = pid; }

private:
    double secondsNow() const;
    void afterTailBuffer(ASRProviderType provider, quint64 session);
    Result<void> startCapture(ASRProviderType provider);
    void stopForSystemEvent(const QString &logLine);
    void resetPerSessionFields();
    void showIndicatorForStart();
    void scheduleEventTapRetry(int attempt);
    void connectEventTap();
    // Posts work that runs only while this controller lives.
    Scheduler::TaskId later(std::chrono::milliseconds delay, std::function<void()> work);
    void scheduleAccessibilityPoll();
    void scheduleTrustPollTick(std::function<bool()> check, Scheduler::Clock::time_point started);

    SessionServices m_services;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    VoiceSessionState m_state = VoiceSessionState::idle;
    VoiceInputCGBridge m_bridge;
    QMetaObject::Connection m_globalFlagsMonitor;
    QMetaObject::Connection m_hotkeyEventTap;
    std::optional<Scheduler::TaskId> m_eventTapRetry;
    bool m_hotkeyDown = false;
    quint64 m_lastNSModifierFlags = 0;

    std::optional<Scheduler::TaskId> m_finishTimeoutTask;
    std::optional<Scheduler::TaskId> m_tailBufferTask;
    AccessibleElementPtr m_targetElement;
    std::optional<QRect> m_capturedElementFrame;
    std::optional<qint64> m_capturedFocusPID;
    QString m_baseText;
    bool m_canRealtimeInject = false;
    std::optional<Scheduler::Clock::time_point> m_recordingStartTime;
    SessionMode m_currentSessionMode = SessionMode::transcribe;
    SceneType m_currentScene = SceneType::general;
    quint64 m_dupTraceSession = 0;
    qint64 m_ownProcessId;
    bool m_observersRegistered = false;

    std::optional<Scheduler::TaskId> m_accessibilityPollTimer;
    std::optional<Scheduler::TaskId> m_trustPollTimer;
};

}  // namespace parlendo
