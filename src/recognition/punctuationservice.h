#pragma once

#include "core/enginethread.h"
#include "core/result.h"
#include "recognition/punctuationrestorer.h"
#include "recognition/sherpa/sherpaonnxapi.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace parlendo {

// The failures of PunctuationService::load, as Error codes; the message is the text to show.
namespace PunctuationError {
inline const QString kLoadFailed = QStringLiteral("loadFailed");
inline const QString kModelNotDownloaded = QStringLiteral("modelNotDownloaded");
}  // namespace PunctuationError

// Restores punctuation in a finished text with sherpa-onnx's offline CT-Transformer model, the
// file "model.onnx" in the folder "punctuation" under the data folder. The model is loaded on
// demand and kept.
//
// Public calls come from the thread that owns the object (the GUI thread); loading and
// punctuating run on a worker thread of the service, in the order they were asked for, and
// answers come back to the owning thread. unload() never waits for a text being punctuated.
class PunctuationService final : public QObject, public PunctuationRestorer {
    Q_OBJECT
public:
    explicit PunctuationService(QObject *parent = nullptr);
    ~PunctuationService() override;

    // The folder, created (with its parents) on every call; a failure to create goes unnoticed.
    static QString modelDirectory();
    // Where the model file is; callers test its presence themselves.
    static QString modelFilePath();
    // Removes the model file; the folder and a loaded model stay.
    static void deleteModel();

    bool isModelPresent() const override;
    void load(std::function<void(Result<void>)> done) override;
    // Never fails: whenever it cannot or need not punctuate, the answer is the text as given.
    void addPunctuation(const QString &text, std::function<void(QString)> done) override;
    // Frees the model; nothing when none is loaded.
    void unload();

    bool isLoaded() const;  // any thread

    // Shrinks every run of one of "。，？！.,?!" to a single mark; runs of different marks stay.
    static QString collapseDoubledMarks(QString text);

private:
    using Punctuation = std::shared_ptr<const SherpaOnnxOfflinePunctuation>;

    Result<void> loadNow();
    QString punctuateNow(const QString &text);
    Punctuation current() const;

    mutable std::mutex m_mutex;  // guards m_punct, never held across a library call
    Punctuation m_punct;
    EngineThread m_thread;  // last: joined before m_punct goes
};

}  // namespace parlendo
