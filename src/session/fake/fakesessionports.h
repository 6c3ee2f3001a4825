/*
 * Lets a test drive the session through plain public fields: the test sets what a double will
 * answer, runs the session, then reads back the recorded calls, counters and values. Answers are
 * given inside the call itself, except for the permission requests, whose callbacks are stored
 * until the test invokes them. Call order is kept within one double, not across several. Signals
 * of the audio capture are fired by hand, so no device or timer is involved.
 */
#pragma once

// Doubles of what the session reaches: settings, capture, recognition hand-over, final text,
// indicators, scenes, grants and the accessibility guide. Each records what it was asked, in order.

#include "correction/scenedetection.h"
#include "session/accessibilityguide.h"
#include "session/capture/localaudiocapture.h"
#include "session/context/overlayindicatorrouter.h"
#include "session/context/permissiongrants.h"
#include "session/dispatch/recognitiondispatch.h"
#include "session/dispatch/systemspeechrecognizer.h"
#include "session/insertion/finaltextpipeline.h"
#include "session/sessionsettings.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace parlendo {

struct FakeSessionSettings final : SessionSettings {
    ASRProviderType provider() const override { return providerValue; }
    HotkeyType hotkeyType() const override { return hotkey; }
    bool onboardingCompleted() const override { return onboarded; }
    bool sceneAwarenessEnabled() const override { return sceneAwareness; }
    AppInterfaceLanguage interfaceLanguage() const override { return language; }

    ASRProviderType providerValue = ASRProviderType::senseVoice;
    HotkeyType hotkey = HotkeyType::rightControl;
    bool onboarded = true;
    bool sceneAwareness = true;
    AppInterfaceLanguage language = AppInterfaceLanguage::english;
};

class FakeLocalAudioCapture final : public LocalAudioCapture {
public:
    // A refused start still counts: with startError set, starts becomes 1 while running stays
    // false.
    Result<void> start() override
    {
        ++starts;
        if (startError)
            return *startError;
        running = true;
        return {};
    }
    // Counts each call, also when nothing was running, so a doubled stop shows as stops == 2.
    void stop() override
    {
        ++stops;
        running = false;
    }
    bool isRunning() const override { return running; }
    // Moves the buffers out, so a recording can be taken once: a second call returns no buffers
    // but the same sample rate.
    LocalRecording takeRecording() override { return {std::exchange(recording.buffers, {}), recording.sampleRate}; }

    // Emits regardless of `running`, which lets a test send a level that arrives after stop().
    void deliverLevel(float level) { emit levelMeasured(level); }
    void changeConfiguration() { emit configurationChanged(); }

    std::optional<Error> startError;
    LocalRecording recording;
    bool running = false;
    int starts = 0;
    int stops = 0;
};

struct FakeSystemSpeechRecognizer final : SystemSpeechRecognizer {
    bool hasAnalyzer() const override { return analyzer; }
    void startAnalyzer() override { calls << QStringLiteral("startAnalyzer"); }
    Result<void> startClassic() override
    {
        // Noted before the error check, so a refused start appears in `calls` too.
        calls << QStringLiteral("startClassic");
        if (classicError)
            return *classicError;
        return {};
    }
    void endAudio() override { calls << QStringLiteral("endAudio"); }
    void cleanup() override { calls << QStringLiteral("cleanup"); }

    bool analyzer = false;
    std::optional<Error> classicError;
    QStringList calls;
};

struct RecordingRecognitionDispatch final : RecognitionDispatch {
    // Only notes the request; no recognised text follows from it, so the test has to supply the
    // answer itself.
    void stopAndRecognize(ASRProviderType provider, quint64 session) override { calls.emplace_back(provider, session); }
    std::vector<std::pair<ASRProviderType, quint64>> calls;
};

struct RecordingFinalTextPipeline final : FinalTextPipeline {
    // Keeps the text and does nothing further, so no session state changes from here.
    // saveClipboard() keeps the empty body of the base class and leaves no trace.
    void process(quint64 session, const QString &text) override { texts.emplace_back(session, text); }
    std::vector<std::pair<quint64, QString>> texts;
};

struct RecordingIndicatorRouter final : OverlayIndicatorRouter {
    void setPhase(FloatingIndicatorPhase phase) override { calls << QStringLiteral("setPhase ") + rawValue(phase); }
    void show(std::optional<QRect> anchor) override
    {
        // An anchor at 10,20 sized 300 by 40 is noted as "show 10,20 300x40", a missing one as
        // "show none".
        calls << (anchor ? QStringLiteral("show %1,%2 %3x%4")
                               .arg(anchor->x())
                               .arg(anchor->y())
                               .arg(anchor->width())
                               .arg(anchor->height())
                         : QStringLiteral("show none"));
    }
    void updateLevel(float level) override { calls << QStringLiteral("level %1").arg(level); }
    void hideAll() override { calls << QStringLiteral("hideAll"); }
    QStringList calls;
};

struct FakeSceneDetector final : SceneDetection {
    // Gives the same scene for any process; the ids, repeated ones included, stay in `asked` in
    // call order.
    SceneType detectScene(qint64 processId) override
    {
        asked.push_back(processId);
        return scene;
    }
    SceneType scene = SceneType::general;
    std::vector<qint64> asked;
};

// Answers requests only when the test calls answerMicrophone/answerSpeech.
struct FakePermissionGrants final : PermissionGrants {
    MicrophoneStatus microphoneStatus() const override { return microphone; }
    // A second request replaces the stored callback, and the first is then never answered. Until a
    // request arrives the callback is empty, and calling it throws. Answering does not change
    // `microphone`; a test that needs the status to follow sets it as well.
    void requestMicrophoneAccess(std::function<void(bool)> answer) override { microphoneAnswer = std::move(answer); }
    void requestSpeechAuthorization(std::function<void(int)> answer) override { speechAnswer = std::move(answer); }

    MicrophoneStatus microphone = MicrophoneStatus::authorized;
    std::function<void(bool)> microphoneAnswer;
    std::function<void(int)> speechAnswer;
};

struct FakeAccessibilityGuide final : AccessibilityGuide {
    // Answers at once.
    void openAlert(const AccessibilityGuideTexts &texts, std::function<void(bool)> answered) override
    {
        // Stored before the answer, because `answered` runs inside this call and may already look
        // at `alerts`.
        alerts.push_back(texts);
        answered(chooseOpenSettings);
    }
    void setLocaleIdentifier(const QString &identifier) override { calls << QStringLiteral("locale ") + identifier; }
    void showPanel(const QRect &launch) override
    {
        // Only the top-left corner of the launch rectangle is noted; its size is not.
        calls << QStringLiteral("showPanel %1,%2").arg(launch.x()).arg(launch.y());
    }
    void closePanel() override { calls << QStringLiteral("closePanel"); }
    QPoint cursorPosition() const override { return cursor; }

    bool chooseOpenSettings = false;
    QPoint cursor{500, 400};
    std::vector<AccessibilityGuideTexts> alerts;
    QStringList calls;
};

}  // namespace parlendo
