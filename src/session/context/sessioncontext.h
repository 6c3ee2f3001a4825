#pragma once

#include "platform/accessibility/accessibleelement.h"
#include "session/context/targetidentity.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace parlendo {

// The text of the running session: what the recognisers heard and what the insertion wrote.
// Owned by the controller, cleared at every start; the steps after capture write it.
struct SessionText {
    QString latestFinalText;
    QString pendingInterimText;
    QString lastInjectedInterim;
    int injectedCharCount = 0;
    bool isProcessingFinalCommit = false;  // one final text at a time
    double lastInjectTime = 0;             // seconds on the scheduler's clock; 0 = never
};

// The running session as the steps after capture see it: its number and state, its text, the
// captured focus target, its reports, and the common endings. The controller implements it; the
// recognisers and the insertion hold it, never the controller itself. GUI thread only.
//
// Sessions are numbered; work that names an older session than the current one is dropped.
class SessionContext : public QObject {
    Q_OBJECT
public:
    // What the user is told when dictated text would go into a password field.
    static inline const QString kPasswordFieldMessage = QStringLiteral("密码输入框不支持语音输入");

    using QObject::QObject;
    ~SessionContext() override = default;

    // ---- Number and state ----
    virtual quint64 currentSession() const = 0;
    bool isCurrentSession(quint64 session) const { return session == currentSession(); }
    virtual VoiceSessionState state() const = 0;
    virtual void setState(VoiceSessionState state) = 0;
    virtual SessionMode currentSessionMode() const = 0;
    virtual SceneType currentScene() const = 0;
    virtual SessionText &text() = 0;

    // ---- The captured focus target ----
    virtual AccessibleElementPtr targetElement() const = 0;
    virtual void clearTargetElement() = 0;
    virtual std::optional<qint64> capturedFocusPID() const = 0;
    // The window in front at capture and what else identifies its application; keys go only
    // where the same target is in front.
    virtual const TargetIdentity &capturedTarget() const = 0;
    virtual QString baseText() const = 0;
    virtual bool canRealtimeInject() const = 0;
    virtual void setCanRealtimeInject(bool can) = 0;
    virtual bool hasFocusedElement() const = 0;
    virtual bool shouldShowFloatingIndicator() const = 0;

    // ---- Reports: the session's callbacks, and the diagnostic lines ----
    virtual void log(const QString &line) = 0;
    virtual void reportError(const QString &error) = 0;
    virtual void reportInterim(const QString &text) = 0;
    virtual void reportFinal(const QString &text) = 0;
    virtual void reportAudioLevel(float level) = 0;
    virtual void dupTrace(const QString &message) const = 0;
    virtual void dupDebug(const QString &message) const = 0;
    virtual void dupDebugSnapshot(const QString &label, const std::optional<QString> &finalText) const = 0;
    virtual void scheduleDupDebugSnapshot(const QString &label, const std::optional<QString> &finalText,
                                          std::chrono::milliseconds delay) = 0;

    // ---- Time-out and endings; each drops work whose session is no longer current ----
    // Replaces the pending time-out; it acts only if its session is current and still finalizing.
    virtual void scheduleFinishTimeout(quint64 session, std::chrono::milliseconds limit,
                                       std::function<void()> onTimeout) = 0;
    virtual void cancelFinishTimeout() = 0;
    virtual void deliverFinalText(quint64 session, const QString &text) = 0;
    // Ends a failed session: the log line (if any), the error (if any), the interim text cleared,
    // indicators hidden, idle.
    virtual void failSession(quint64 session, const QString &logLine, const QString &error) = 0;
    virtual void stopAudioIfRunning(bool cleanup) = 0;
    virtual void cleanupRecognition() = 0;
};

}  // namespace parlendo
