/*
 * Wires a system speech session and its controller to scriptable doubles, so a test can play a
 * whole dictation by hand. Sound enters through the tap's deliver call and results come from the
 * fake platform. The controller's callbacks and the text routes append prefixed lines to one
 * shared list, in the order they happen, and tests compare that list with the expected lines.
 * Time-outs run on the shared scheduler, which a test moves forward itself.
 */
#pragma once

#include "../../sessionharness.h"
#include "platform/speech/fake/fakespeechplatform.h"
#include "session/capture/speechaudiotap.h"
#include "session/dispatch/systemspeechsession.h"

#include <QRegularExpression>

namespace parlendo {

struct FakeSpeechAudioTap final : SpeechAudioTap {
    void prepareInput() override { ++prepared; }
    std::optional<double> selectedSampleRate() const override { return rate; }
    Result<void> start(double sampleRate, Tap t) override
    {
        // A scripted error returns before anything is stored, so a failed start leaves `startedAt`
        // and `tap` as they were.
        if (startError)
            return *startError;
        startedAt = sampleRate;
        tap = std::move(t);
        return {};
    }
    // deliver calls `tap` without a check, so it may be used only between a successful start and
    // this call.
    void stop() override { tap = nullptr; }
    // A buffer from the capture thread (here the test's).
    void deliver(float value, int frames = 4096) { tap(AudioBuffer::mono(std::vector<float>(size_t(frames), value))); }

    std::optional<double> rate = 48000.0;
    std::optional<Error> startError;
    int prepared = 0;
    double startedAt = 0;
    Tap tap;
};

struct FakeSpeechSettings final : SystemSpeechSettings {
    QString recognitionLanguage() const override { return language; }
    QStringList customDictionaryWords() const override { return words; }
    QString language = QStringLiteral("zh-CN");
    QStringList words;
};

struct FakeSpeechModelAlert final : SpeechModelAlert {
    void open(const SpeechModelAlertTexts &texts, std::function<void()> dismissed) override
    {
        shown.push_back(texts);
        // Dismisses at once, after recording the texts, so whatever waits for the alert to close
        // runs inside open.
        dismissed();
    }
    std::vector<SpeechModelAlertTexts> shown;
};

// The system recogniser's path on a controller wired to doubles. The routes stand in for the
// final-text pipeline: they record into `events` ("route interim: …", "route final: …", "route
// commit: …") and an interim text moves an armed session to recording, as the pipeline does.
class SpeechHarness : public SessionHarness {
protected:
    SpeechHarness()
    {
        settings.providerValue = ASRProviderType::apple;
        // The controller's services hold the session's address, so the session is built first and
        // learns of its controller here.
        speech.attach(speechController);
        speechController.onStateChanged = [this](const QString &s) { events << QStringLiteral("state: ") + s; };
        speechController.onInterim = [this](const QString &s) { events << QStringLiteral("interim: ") + s; };
        speechController.onError = [this](const QString &s) { events << QStringLiteral("error: ") + s; };
        speechController.onLog = [this](const QString &s) { events << QStringLiteral("log: ") + s; };
        speechController.onAudioLevel = [this](float l) { events << QStringLiteral("level: %1").arg(l); };
    }

    void start() { speechController.manualStart(); }
    void finish() { speechController.manualStop(); }
    // The pattern wants a character after the prefix, which leaves out the empty error text sent
    // when a session starts.
    QStringList errors() const { return events.filter(QRegularExpression(QStringLiteral("^error: .+"))); }

    FakeSpeechPlatform platform;
    FakeSpeechAudioTap tap;
    FakeSpeechSettings speechSettings;
    FakeSpeechModelAlert alert;
    // Completion callbacks are kept instead of run, so the test chooses when a commit ends.
    std::vector<std::function<void()>> commitsDone;
    // Members are built in declaration order: the doubles must stand above this one, and the
    // controller below it. The lambdas may name the controller already because they run later.
    SystemSpeechSession speech{SystemSpeechServices{
        platform, tap, speechSettings, indicators, alert, scheduler,
        SpeechTextRoutes{[this](const QString &t) {
                             events << QStringLiteral("route interim: ") + t;
                             if (speechController.state() == VoiceSessionState::armed)
                                 speechController.setState(VoiceSessionState::recording);
                         },
                         [this](const QString &t) { events << QStringLiteral("route final: ") + t; },
                         [this](const QString &t, std::function<void()> done) {
                             events << QStringLiteral("route commit: ") + t;
                             commitsDone.push_back(std::move(done));
                         }}}};
    VoiceInputSessionController speechController{services({.systemSpeech = &speech, .dispatch = &speech})};
};

}  // namespace parlendo
