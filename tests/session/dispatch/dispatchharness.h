/*
 * Doubles for the local engines, their settings and the missing-model alert, and a fixture that
 * joins them to the real dispatch and the real session controller. A test sets the doubles, then
 * calls record(), which runs a whole start and stop on the virtual clock up to the hand-off. The
 * engine doubles keep the request and its callback, so the test decides whether an answer comes,
 * when it comes, or whether the clock runs to a time-out first. What the controller reports piles
 * up in lists, which the test takes and compares.
 */
#pragma once

#include "../sessiondoubles.h"
#include "core/log.h"
#include "recognition/localspeechengine.h"
#include "session/dispatch/localenginedispatch.h"
#include "session/dispatch/localtranscribers.h"
#include "session/dispatch/modelmissingalert.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// The test framework finds this by argument-dependent lookup, so it has to stand in the global
// namespace, where QString lives. Failed comparisons then show the text itself.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace parlendo {

// An engine whose answers the test gives.
struct FakeSpeechEngine final : LocalSpeechEngine {
    bool isModelDownloaded() const override { return downloaded; }
    void transcribe(std::vector<float> samples, Done done) override
    {
        // Just the length is kept, which is enough to check resampling: 9600 frames at 48 kHz
        // arrive as 3200 samples.
        requests.push_back(samples.size());
        pending.push_back(std::move(done));
    }
    // Needs a pending request. The list is emptied before the callback runs, so a request made
    // from inside the callback lands in a fresh list. The oldest callback is called and any others
    // are dropped uncalled.
    void answer(Result<QString> text) { std::exchange(pending, {}).front()(std::move(text)); }
    // Counts the call and leaves `pending` alone, so a test can still answer after a time-out.
    void abandonRecognitions() override { ++abandons; }

    bool downloaded = true;
    int abandons = 0;
    std::vector<size_t> requests;  // sample counts
    std::vector<Done> pending;
};

struct FakeWhisperTranscriber final : LocalWhisperTranscriber {
    bool isModelDownloaded(const QString &) const override { return downloaded; }
    void transcribe(std::vector<AudioBuffer> buffers, const QString &modelId, const QString &languageCode, double,
                    Log log, Done done) override
    {
        // Three buffers for model "base" in "ja" are noted as "3 base ja".
        asked << QStringLiteral("%1 %2 %3").arg(buffers.size()).arg(modelId, languageCode);
        // The parameters hide the members of the same name, hence `this->`. A second request
        // overwrites the callbacks of the first.
        this->log = std::move(log);
        this->done = std::move(done);
    }
    void cancelTranscription() override { ++cancels; }

    bool downloaded = true;
    int cancels = 0;
    QStringList asked;
    Log log;
    Done done;
};

struct FakeQwen3Transcriber final : Qwen3ASRTranscriber {
    std::optional<QString> languageHint() const override { return QStringLiteral("Chinese"); }
    void transcribe(std::vector<float> samples, std::optional<QString> hint, Done done) override
    {
        requests.push_back(samples.size());
        // A missing hint is noted as an empty string, so `hints` and `requests` keep the same
        // length and index.
        hints.push_back(hint.value_or(QString()));
        pending.push_back(std::move(done));
    }
    void answer(Result<QString> text) { std::exchange(pending, {}).front()(std::move(text)); }
    void abandonRecognitions() override { ++abandons; }

    int abandons = 0;
    std::vector<size_t> requests;
    QStringList hints;
    std::vector<Done> pending;
};

struct FakeModelMissingAlert final : ModelMissingAlert {
    void open(const ModelMissingAlertTexts &texts, std::function<void(bool)> answered) override
    {
        shown.push_back(texts);
        // Read before the answer, because the answer runs inside open() and may change the state.
        // Without a controller the value is idle, the same as for an ended session, so the pointer
        // must be set for it to prove anything.
        statesWhenShown.push_back(controller ? controller->state() : VoiceSessionState::idle);
        answered(chooseDownload);
    }
    bool chooseDownload = false;
    std::vector<ModelMissingAlertTexts> shown;
    std::vector<VoiceSessionState> statesWhenShown;
    // Set in the harness constructor, since the controller is built after the alert.
    const VoiceInputSessionController *controller = nullptr;
};

struct FakeEngineSettings final : LocalEngineSettings {
    QString recognitionLanguage() const override { return language; }
    QString localWhisperModel() const override { return whisperModel; }
    AppInterfaceLanguage interfaceLanguage() const override { return interface; }

    QString language = QStringLiteral("zh-CN");
    QString whisperModel = QStringLiteral("base");
    AppInterfaceLanguage interface = AppInterfaceLanguage::english;
};

// The dispatch wired to a controller on doubles and the virtual clock. Callbacks land in `events`
// in call order ("state: …", "log: …", "error: …", "interim: …"), indicator calls among them as
// "indicator: …"; standard output in `printed`.
class DispatchHarness : public ::testing::Test, protected SessionDoubles {
protected:
    // `senseVoiceEngine`, `qwen3Engine`: real engines in place of the doubles; they must outlive
    // the harness's use.
    explicit DispatchHarness(LocalSpeechEngine *senseVoiceEngine = nullptr, Qwen3ASRTranscriber *qwen3Engine = nullptr)
        : m_senseVoiceEngine(senseVoiceEngine ? senseVoiceEngine : &senseVoice),
          m_qwen3Engine(qwen3Engine ? qwen3Engine : &qwen3)
    {
        // The sink captures this fixture, so the destructor has to take it out again before
        // `printed` is gone.
        setPrintSink([this](const QString &line) { printed << line; });
        controller.onStateChanged = [this](const QString &s) { events << QStringLiteral("state: ") + s; };
        controller.onInterim = [this](const QString &s) { events << QStringLiteral("interim: ") + s; };
        controller.onError = [this](const QString &s) { events << QStringLiteral("error: ") + s; };
        controller.onLog = [this](const QString &s) { events << QStringLiteral("log: ") + s; };
        accessibility.setTrusted(true);
        // The controller is built with a pointer to the dispatch, so the link back can be made
        // only once both exist.
        dispatch.attach(controller);
        alert.controller = &controller;
    }
    ~DispatchHarness() override { setPrintSink(nullptr); }

    // Records `recording` in a new session and lets the release hand it to the dispatch.
    quint64 record(ASRProviderType provider, LocalRecording recording)
    {
        settings.providerValue = provider;
        audio.recording = std::move(recording);
        controller.manualStart();
        audio.deliverLevel(0.5f);
        controller.manualStop();
        // Starting and stopping cause callbacks of their own. Clearing here leaves the test with
        // what happens from the tail wait on.
        events.clear();
        indicators.calls.clear();
        // Timeout counts its limit from the end of this step, so a longer advance would bring the
        // time-out before its check at one millisecond short of the limit.
        scheduler.advance(std::chrono::milliseconds(300));  // the tail wait, then the hand-off
        return controller.currentSession();
    }
    // The session's callbacks since the last call, without the indicator calls.
    QStringList takeSessionEvents()
    {
        indicators.calls.clear();
        return std::exchange(events, {});
    }
    // The events since the last call, the indicator calls after them.
    QStringList takeEvents()
    {
        // Two separate lists are joined, so the result does not tell whether an indicator call
        // came before or after a callback.
        QStringList out = std::exchange(events, {});
        for (const QString &call : std::exchange(indicators.calls, {}))
            out << QStringLiteral("indicator: ") + call;
        return out;
    }

    static LocalRecording speech(int buffers = 2, double rate = 48000)
    {
        // The defaults give 2 × 4800 = 9600 frames, 0.2 s at 48 kHz. Another rate changes the
        // duration and not the frame count.
        LocalRecording recording{{}, rate};
        for (int i = 0; i < buffers; ++i)
            recording.buffers.push_back(AudioBuffer::mono(std::vector<float>(4800, 0.1f)));
        return recording;
    }

    RecordingRecognitionDispatch systemRecognizer;
    FakeEngineSettings engineSettings;
    FakeModelMissingAlert alert;
    FakeWhisperTranscriber whisper;
    FakeSpeechEngine senseVoice;
    // Must stay between `senseVoice` and `dispatch`: members are initialised in declaration order,
    // and the dispatch dereferences this pointer in its initialiser.
    LocalSpeechEngine *m_senseVoiceEngine;
    FakeSpeechEngine paraformer;
    FakeQwen3Transcriber qwen3;
    Qwen3ASRTranscriber *m_qwen3Engine;
    QStringList downloadsStarted;
    std::function<void(double)> downloadProgress;
    std::function<void(const Result<void> &)> downloadComplete;
    // The real dispatch, in place of the double of the same name.
    LocalEngineDispatch dispatch{LocalEngineServices{engineSettings, scheduler, audio, indicators, alert, notifier,
                                                     systemRecognizer, whisper, *m_senseVoiceEngine, paraformer, *m_qwen3Engine,
                                                     [this](auto progress, auto, auto complete) {
                                                         // Starts no download. The name is noted and the
                                                         // progress and completion callbacks are kept for the
                                                         // test to call; the middle callback is ignored. Both
                                                         // engines share the two slots, so a later download
                                                         // replaces an earlier one.
                                                         downloadsStarted << QStringLiteral("SenseVoice");
                                                         downloadProgress = progress;
                                                         downloadComplete = complete;
                                                     },
                                                     [this](auto progress, auto, auto complete) {
                                                         downloadsStarted << QStringLiteral("Paraformer");
                                                         downloadProgress = progress;
                                                         downloadComplete = complete;
                                                     }}};
    // Declared after the dispatch because it takes its address.
    VoiceInputSessionController controller{services({.dispatch = &dispatch})};
    QStringList events;
    QStringList printed;
};

}  // namespace parlendo
