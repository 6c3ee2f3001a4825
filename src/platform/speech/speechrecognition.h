#pragma once

#include "core/result.h"
#include "platform/audio/audiobuffer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace parlendo {

// The desktop's speech services as the system-recogniser path of a session uses them: a classic
// streaming recogniser, an on-device analyzer fed 16 kHz 16-bit audio with its model inventory,
// and the authorisation. A desktop without them says so through the capability answers below.

enum class SpeechAuthorizationStatus { notDetermined, denied, restricted, authorized };

// Ordered: anything below installed cannot run.
enum class SpeechAssetStatus { unsupported, supported, downloading, installed };
QString rawValue(SpeechAssetStatus status);

// A streaming recogniser for one locale. One recognition task at a time: audio goes in while the
// user speaks; partial results carry the whole text so far, then one final result or an error.
// Results and errors are emitted on the thread that owns the object.
class ClassicSpeechRecognizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;
    // Starts a task with partial results on; contextual strings steer it towards these words.
    virtual void startTask(const QStringList &contextualStrings) = 0;
    // Any thread (the audio capture's).
    virtual void appendAudio(const AudioBuffer &buffer) = 0;
    // No more audio: the task delivers its final result.
    virtual void endAudio() = 0;
    // Ends the task without a result; nothing is emitted afterwards.
    virtual void cancelTask() = 0;

signals:
    void partialResult(const QString &text);
    void finalResult(const QString &text);
    void failed(const QString &description);
};

// The analyzer's input: 16 kHz 16-bit mono buffers, bounded. When the analyzer falls behind by
// more than `capacity` buffers, the oldest unread ones are dropped. Thread-safe.
class AnalyzerInputStream {
public:
    using Buffer = std::vector<std::int16_t>;

    explicit AnalyzerInputStream(size_t capacity = 64) : m_capacity(capacity) {}

    void yield(Buffer buffer);
    // No more input; readers see the end once the buffered ones are taken.
    void finish();
    bool isFinished() const;
    // The oldest buffer, or none when empty (finished or not).
    std::optional<Buffer> take();
    size_t size() const;

private:
    const size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<Buffer> m_buffers;
    bool m_finished = false;
};

// An analyzer with a transcriber module over one input stream. Volatile and final segments arrive
// as results; finished() ends the results, failed() ends them with an error. Emitted on the
// owning thread.
class SpeechAnalyzer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Finishes the input and finalises what was heard; the results end afterwards.
    virtual void finalizeThroughEndOfInput(std::function<void(Result<void>)> done) = 0;
    // Stops without further results.
    virtual void cancel() = 0;

signals:
    void result(const QString &text, bool isFinal);
    void finished();
    void failed(const QString &description);
};

// Entry point to the desktop's speech services. GUI thread.
class SpeechPlatform {
public:
    virtual ~SpeechPlatform() = default;

    virtual SpeechAuthorizationStatus authorizationStatus() const = 0;
    virtual void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> answer) = 0;

    // Whether the system has the analyzer at all (the OS-capability query).
    virtual bool hasSpeechAnalyzer() const = 0;
    // The classic recogniser for a locale ("zh-CN"); null when the system has none for it.
    virtual std::unique_ptr<ClassicSpeechRecognizer> makeRecognizer(const QString &locale) = 0;

    // Asset inventory. Answers come later, on the GUI thread.
    virtual void reserveLocale(const QString &locale, std::function<void(Result<bool>)> answer) = 0;
    virtual void assetStatus(const QString &locale, std::function<void(SpeechAssetStatus)> answer) = 0;
    // An analyzer reading `input`; null when none can be made.
    virtual std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString &locale, const QStringList &contextualStrings,
                                                         std::shared_ptr<AnalyzerInputStream> input) = 0;
};

}  // namespace parlendo
