/*
 * Replaces the speech services with objects a test controls. FakeSpeechPlatform makes recognisers
 * and analyzers, gives them to the caller and keeps a pointer to the latest of each, through which
 * the test emits results. Calls are recorded in public fields, and asset callbacks wait in one
 * slot per kind until they are answered.
 */
#pragma once

#include "platform/speech/speechrecognition.h"

#include <QPointer>

#include <mutex>

namespace parlendo {

// A classic recogniser the test drives: it records what it was given and emits what the test says.
class FakeClassicSpeechRecognizer final : public ClassicSpeechRecognizer {
    Q_OBJECT
public:
    bool isAvailable() const override { return available; }
    void startTask(const QStringList &strings) override
    {
        ++tasks;
        contextualStrings = strings;
    }
    void appendAudio(const AudioBuffer &buffer) override
    {
        // Audio may arrive on the capture thread, so a test reading `frames` meanwhile has to take
        // the same lock.
        std::lock_guard lock(mutex);
        frames += buffer.frameLength();
    }
    void endAudio() override { ++audioEnds; }
    void cancelTask() override { ++cancels; }

    void partial(const QString &text) { emit partialResult(text); }
    void final(const QString &text) { emit finalResult(text); }
    void fail(const QString &description) { emit failed(description); }

    bool available = true;
    int tasks = 0;
    int audioEnds = 0;
    int cancels = 0;
    // Those of the latest task; each startTask() replaces them.
    QStringList contextualStrings;
    std::mutex mutex;
    qint64 frames = 0;
};

// Shares its input stream with the caller and takes nothing from it, so buffers are left for the
// test to read.
class FakeSpeechAnalyzer final : public SpeechAnalyzer {
    Q_OBJECT
public:
    FakeSpeechAnalyzer(QStringList strings, std::shared_ptr<AnalyzerInputStream> stream)
        : contextualStrings(std::move(strings)),
          input(std::move(stream))
    {}
    // Closes the input at once but only stores `done`. The test decides when finalized() answers
    // it and when endResults() ends the results.
    void finalizeThroughEndOfInput(std::function<void(Result<void>)> done) override
    {
        input->finish();
        finalizeDone = std::move(done);
    }
    void cancel() override { ++cancels; }

    void volatileText(const QString &text) { emit result(text, false); }
    void finalText(const QString &text) { emit result(text, true); }
    void endResults() { emit finished(); }
    void fail(const QString &description) { emit failed(description); }
    // Answers the pending finalisation.
    void finalized(Result<void> outcome = {}) { std::exchange(finalizeDone, nullptr)(outcome); }

    QStringList contextualStrings;
    std::shared_ptr<AnalyzerInputStream> input;
    // Empty unless a finalisation is pending; finalized() needs one, as calling an empty
    // std::function throws.
    std::function<void(Result<void>)> finalizeDone;
    int cancels = 0;
};

// The speech services as a test scripts them. Asset answers are held until the test releases them
// (answerReserve, answerStatus) unless `answerAtOnce` is set.
class FakeSpeechPlatform final : public SpeechPlatform {
public:
    SpeechAuthorizationStatus authorizationStatus() const override { return authorization; }
    // Answers before returning, whatever `answerAtOnce` says.
    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> answer) override { answer(authorization); }
    bool hasSpeechAnalyzer() const override { return analyzerExists; }
    std::unique_ptr<ClassicSpeechRecognizer> makeRecognizer(const QString &locale) override
    {
        // Recorded before the check, so a refused locale is listed too.
        recognizerLocales << locale;
        if (!recognizerExists)
            return nullptr;
        auto made = std::make_unique<FakeClassicSpeechRecognizer>();
        made->available = recognizerAvailable;
        // Taken before ownership passes to the caller; the QPointer turns null when the caller
        // destroys the object.
        recognizer = made.get();
        return made;
    }
    void reserveLocale(const QString &locale, std::function<void(Result<bool>)> answer) override
    {
        reserved << locale;
        // Stored first, because answerReserve() takes the callback from this slot. A second
        // request before the answer replaces the first.
        reserveAnswer = std::move(answer);
        if (answerAtOnce)
            answerReserve();
    }
    void assetStatus(const QString &, std::function<void(SpeechAssetStatus)> answer) override
    {
        statusAnswer = std::move(answer);
        if (answerAtOnce)
            answerStatus();
    }
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString &, const QStringList &strings,
                                                 std::shared_ptr<AnalyzerInputStream> input) override
    {
        // Made even when `analyzerExists` is false, which only hasSpeechAnalyzer() reports.
        auto made = std::make_unique<FakeSpeechAnalyzer>(strings, std::move(input));
        analyzer = made.get();
        return made;
    }

    // The slot is emptied before the callback runs, so a callback that asks again can store its
    // next answer there. There must be a pending one.
    void answerReserve() { std::exchange(reserveAnswer, nullptr)(reserveResult); }
    void answerStatus() { std::exchange(statusAnswer, nullptr)(status); }

    SpeechAuthorizationStatus authorization = SpeechAuthorizationStatus::authorized;
    bool analyzerExists = false;
    bool recognizerExists = true;
    bool recognizerAvailable = true;
    bool answerAtOnce = true;
    Result<bool> reserveResult = true;
    SpeechAssetStatus status = SpeechAssetStatus::installed;
    QStringList recognizerLocales;
    QStringList reserved;
    std::function<void(Result<bool>)> reserveAnswer;
    std::function<void(SpeechAssetStatus)> statusAnswer;
    QPointer<FakeClassicSpeechRecognizer> recognizer;  // the latest made
    QPointer<FakeSpeechAnalyzer> analyzer;
};

}  // namespace parlendo
