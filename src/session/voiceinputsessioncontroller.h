#pragma once

#include "core/lifetimeguard.h"
#include "core/scheduler.h"
#include "platform/accessibility/accessibility.h"
#include "session/context/sessioncontext.h"
#include "session/voiceinputcgbridge.h"
#include "settings/sharedmodels.h"

#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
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
// is dropped. The steps after capture reach the session through SessionContext only.
class VoiceInputSessionController final : public SessionContext {
    Q_OBJECT
public:
    // Recording goes on this long after the release so the last syllable is not cut, and a very
    // short press still gets the shortest recording in all.
    static constexpr std::chrono::milliseconds kTailBuffer{200};
    static constexpr std::chrono::milliseconds kShortestRecording{300};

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
    // A toggle from outside (`parlendoai --toggle`): while capturing, the hotkey's release (or the
    // manual stop of a session the page started); from a state a press may start from, the press.
    // Finalizing ignores it, as it would the key.
    void toggleDictation();
    void registerSystemObservers();
    void stopAudioIfRunning(bool cleanup) override;
    void cleanupRecognition() override;
    bool shouldShowFloatingIndicator() const override;
    void handleAudioLevel(float level);

    // SessionContext: what the steps after capture use.
    quint64 currentSession() const override { return m_currentSession; }
    void setState(VoiceSessionState state) override;
    SessionText &text() override { return m_text; }
    const SessionText &text() const { return m_text; }
    void log(const QString &line) override { onLog(line); }
    void reportError(const QString &error) override { onError(error); }
    void reportInterim(const QString &text) override { onInterim(text); }
    void reportFinal(const QString &text) override { onFinal(text); }
    void reportAudioLevel(float level) override { onAudioLevel(level); }
    void scheduleFinishTimeout(quint64 session, std::chrono::milliseconds limit,
                               std::function<void()> onTimeout) override;
    void cancelFinishTimeout() override;
    void deliverFinalText(quint64 session, const QString &text) override;
    void failSession(quint64 session, const QString &logLine, const QString &error) override;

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
    // Polls trust every second (asynchronously) for up to a minute and closes the guide panel once
    // it is there.
    void startAccessibilityTrustPolling();

    // Focus.
    void captureFocusTarget();
    bool hasFocusedElement() const override;

    // Diagnostics.
    void dupTrace(const QString &message) const override;
    void dupDebug(const QString &message) const override;
    void dupDebugSnapshot(const QString &label, const std::optional<QString> &finalText) const override;
    void scheduleDupDebugSnapshot(const QString &label, const std::optional<QString> &finalText,
                                  std::chrono::milliseconds delay) override;
    QString focusSnapshot() const;

    VoiceSessionState state() const override { return m_state; }
    SessionMode currentSessionMode() const override { return m_currentSessionMode; }
    SceneType currentScene() const override { return m_currentScene; }
    bool hotkeyDown() const { return m_hotkeyDown; }
    void setHotkeyDown(bool down) { m_hotkeyDown = down; }
    bool isEventTapInstalled() const { return m_eventTapInstalled; }
    bool isGlobalMonitorInstalled() const { return m_flagsMonitorInstalled; }
    bool isAccessibilityPolling() const { return m_accessibilityPollTimer.has_value(); }
    bool isTrustPolling() const { return m_trustPollTimer.has_value(); }

    // The captured focus target.
    AccessibleElementPtr targetElement() const override { return m_targetElement; }
    void clearTargetElement() override { m_targetElement.reset(); }
    std::optional<QRect> capturedElementFrame() const { return m_capturedElementFrame; }
    std::optional<qint64> capturedFocusPID() const override { return m_capturedFocusPID; }
    const TargetIdentity &capturedTarget() const override { return m_capturedTarget; }
    bool capturedPasswordField() const { return m_capturedPasswordField; }
    QString baseText() const override { return m_baseText; }
    bool canRealtimeInject() const override { return m_canRealtimeInject; }
    void setCanRealtimeInject(bool can) override { m_canRealtimeInject = can; }

    // The process that counts as "this application" for the indicator rule.
    void setOwnProcessId(qint64 pid) { m_ownProcessId = pid; }

private:
    // What had the focus at the press. Reading it waits on other applications with our events
    // still handled, so it is read whole first and taken over only by the session that is still
    // starting when the answers are in.
    struct FocusCapture {
        AccessibleElementPtr element;  // only a field whose value could be read
        std::optional<QRect> frame;
        std::optional<qint64> focusPID;
        TargetIdentity target;
        std::optional<SceneType> scene;  // none: the scene stays as it was
        bool passwordField = false;
        QString baseText;
        QString description;  // the focus as the snapshot lines describe it
    };
    FocusCapture readFocusTarget();
    void takeFocusTarget(const FocusCapture &capture);
    bool isStillStarting(quint64 session) const;
    void dupDebugLine(const QString &label, const QString &focus, const std::optional<QString> &finalText) const;
    double secondsNow() const;
    void afterTailBuffer(ASRProviderType provider, quint64 session);
    Result<void> startCapture(ASRProviderType provider);
    void stopForSystemEvent(const QString &logLine);
    void showIndicatorForStart();
    void scheduleEventTapRetry(int attempt);
    void connectKeySource();
    void handleKeyChange(quint16 keyCode, quint64 flags);
    // Posts work that runs only while this controller lives.
    Scheduler::TaskId later(std::chrono::milliseconds delay, std::function<void()> work);
    void scheduleAccessibilityPoll();
    void scheduleTrustPollTick(quint64 generation, Scheduler::Clock::time_point started);
    void reinstallOnceTrusted();

    SessionServices m_services;

    VoiceSessionState m_state = VoiceSessionState::idle;
    VoiceInputCGBridge m_bridge;
    QMetaObject::Connection m_keyConnection;  // feeds both decoders below
    bool m_flagsMonitorInstalled = false;
    bool m_eventTapInstalled = false;
    quint64 m_keyChanges = 0;
    std::optional<Scheduler::TaskId> m_eventTapRetry;
    bool m_hotkeyDown = false;
    quint64 m_lastNSModifierFlags = 0;

    std::optional<Scheduler::TaskId> m_finishTimeoutTask;
    std::optional<Scheduler::TaskId> m_tailBufferTask;
    AccessibleElementPtr m_targetElement;
    std::optional<QRect> m_capturedElementFrame;
    std::optional<qint64> m_capturedFocusPID;
    TargetIdentity m_capturedTarget;
    bool m_capturedPasswordField = false;
    QString m_baseText;
    bool m_canRealtimeInject = false;
    std::optional<Scheduler::Clock::time_point> m_recordingStartTime;
    SessionMode m_currentSessionMode = SessionMode::transcribe;
    SceneType m_currentScene = SceneType::general;
    quint64 m_currentSession = 0;  // the number of the running (or last) session
    SessionText m_text;
    qint64 m_ownProcessId;
    bool m_observersRegistered = false;

    std::optional<Scheduler::TaskId> m_accessibilityPollTimer;
    std::optional<Scheduler::TaskId> m_trustPollTimer;
    quint64 m_trustPollGeneration = 0;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
