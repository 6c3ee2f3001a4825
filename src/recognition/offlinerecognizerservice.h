#pragma once

#include "core/enginethread.h"
#include "core/result.h"
#include "recognition/localspeechengine.h"
#include "recognition/sherpa/sherpaonnxapi.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace parlendo {

// What sets one sherpa-onnx offline model apart from another.
struct OfflineRecognizerProfile {
    QString name;    // in log lines and error texts: "SenseVoice"
    QString folder;  // model folder under the data folder
    bool usesLanguage;
    // Fills the model's own fields; the paths and the language live for the create call only.
    void (*configure)(SherpaOnnxOfflineModelConfig &config, const char *modelPath, const char *language);
};

// The failures of an offline recogniser; each Error's code is one of these names and its message
// the text shown to the user.
namespace OfflineRecognizerError {
inline const QString kLoadFailed = QStringLiteral("loadFailed");
inline const QString kInferenceFailed = QStringLiteral("inferenceFailed");
inline const QString kModelNotDownloaded = QStringLiteral("modelNotDownloaded");
inline const QString kNotLoaded = QStringLiteral("notLoaded");
}  // namespace OfflineRecognizerError

// A sherpa-onnx offline recogniser kept loaded across utterances, on a worker thread of its own.
// The model folder holds "model.int8.onnx" and "tokens.txt"; the recogniser is created on first
// use and again whenever the language it was made for changes.
//
// Public calls come from the thread that owns the object (the GUI thread); loading and decoding
// run on the worker, one after another, and answers come back to the owning thread. The loaded
// recogniser is shared-owned: unload() returns at once, and a decode that is running keeps the
// recogniser alive until it ends.
//
// A sherpa-onnx decode cannot be stopped. When the recognitions under way are abandoned, the
// worker running one is left to finish it alone, and later work goes to a new worker with a
// recogniser of its own; the old worker and its recogniser go once that decode ends. At most one
// such worker is kept: while it still runs, a further abandonment only drops the answers, and
// later work waits on the current worker.
class OfflineRecognizerService : public QObject, public LocalSpeechEngine {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    // Shorter utterances are padded with silence to this length: the library reads past its
    // buffers for a handful of feature frames.
    static constexpr size_t kMinimumSamples = kSampleRate / 10;

    ~OfflineRecognizerService() override;

    bool isModelDownloaded() const override;
    void transcribe(std::vector<float> samples, Done done) override;
    void transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate, ResampledCallback resampled,
                             Done done) override;
    void abandonRecognitions() override;

    // Loads for the current language unless that is loaded already.
    void load(std::function<void(Result<void>)> done);
    // Loads ahead of the first utterance; the outcome is only printed.
    void warmUp();
    // Frees the recogniser (at the end of a decode still running); nothing when none is loaded.
    void unload();

    // Whether a worker left to finish an abandoned decode is still there.
    bool hasAbandonedWorker() const { return m_abandoned != nullptr; }

    // Any thread.
    bool isLoaded() const;
    QString loadedLanguage() const;

    // The names of the model's files in its folder, the ones deleteModel() removes.
    static QStringList modelFileNames();

protected:
    OfflineRecognizerService(OfflineRecognizerProfile profile, QObject *parent);

    // The language code the next load is for; read on the owning thread.
    virtual QString currentLanguage() const { return {}; }

    static QString modelDirectory(const QString &folder);
    static bool hasModelFiles(const QString &folder);
    static void deleteModelFiles(const QString &folder);

private:
    using Recognizer = std::shared_ptr<const SherpaOnnxOfflineRecognizer>;
    // A worker thread and how many of the jobs posted to it have not ended.
    struct Worker {
        explicit Worker(const QString &name) : thread(name) {}
        std::shared_ptr<std::atomic<int>> unfinished = std::make_shared<std::atomic<int>>(0);
        EngineThread thread;  // last: joined before the count goes
    };
    // Owning thread: a job for the current worker.
    void post(std::function<void()> job);
    // One transcription not yet answered; `answered` is read and written on the owning thread.
    struct Recognition {
        std::atomic<bool> abandoned{false};
        bool answered = false;
    };
    std::shared_ptr<Recognition> startRecognition();
    // `done`, which marks the recognition answered and is dropped once it was abandoned.
    static Done answering(const std::shared_ptr<Recognition> &recognition, Done done);
    void dropFinishedAbandonedWorker();

    Error error(const QString &code, const QString &payload = {}) const;
    Result<Recognizer> ensureLoaded(const QString &language);
    Result<Recognizer> create(const QString &language);
    // Worker thread: loads when needed and decodes; answers `done` on the owning thread.
    void recognize(const QString &language, std::vector<float> samples, const Done &done,
                   const std::atomic<bool> &abandoned);
    Result<QString> decode(const SherpaOnnxOfflineRecognizer *recognizer, std::vector<float> samples) const;
    void print(const QString &emoji, const QString &message) const;

    const OfflineRecognizerProfile m_profile;
    mutable std::mutex m_mutex;  // guards the three fields below, never held across a library call
    Recognizer m_recognizer;
    QString m_loadedLanguage;
    quint64 m_unloads = 0;
    std::vector<std::shared_ptr<Recognition>> m_recognitions;
    // Last: joined before the fields above go.
    std::unique_ptr<Worker> m_abandoned;
    std::unique_ptr<Worker> m_worker;
};

}  // namespace parlendo
