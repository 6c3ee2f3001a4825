#pragma once

#include "core/result.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace parlendo {

// One chat message for the MLX runtime's input processor ("role": "system" or "user").
struct MLXChatMessage {
    QString role;
    QString content;

    friend bool operator==(const MLXChatMessage &, const MLXChatMessage &) = default;
};

struct MLXGenerateParameters {
    int maxTokens = 512;
    double temperature = 0.0;
    double topP = 1.0;
    std::optional<double> repetitionPenalty;  // none: no penalty
    int repetitionContextSize = 0;            // tokens the penalty looks back over

    friend bool operator==(const MLXGenerateParameters &, const MLXGenerateParameters &) = default;
};

// A model the runtime has loaded, used by one generation at a time.
class MLXModelContainer {
public:
    using TextHandler = std::function<bool(const QString &chunk)>;

    virtual ~MLXModelContainer() = default;
    // Generates from the messages: `onText` receives each event's text in order (empty for an event
    // without text) and answers false to stop reading; `done` is called once at the end, with the
    // runtime's error if it failed. Both on the GUI thread, never from inside the call.
    virtual void generate(const QList<MLXChatMessage> &messages, const MLXGenerateParameters &parameters,
                          TextHandler onText, std::function<void(Result<void>)> done) = 0;
};

// The language-model runtime on mlx: loads model folders and manages the GPU buffer cache. One
// per process. GUI thread; `done` never from inside the call.
class MLXRuntime {
public:
    using LoadCompletion = std::function<void(Result<std::shared_ptr<MLXModelContainer>>)>;

    virtual ~MLXRuntime() = default;
    virtual bool isAvailable() const = 0;
    // The cache limit set so far; 0 before the first setCacheLimit.
    virtual qint64 cacheLimit() const = 0;
    virtual void setCacheLimit(qint64 bytes) = 0;
    virtual void clearCache() = 0;
    virtual void load(const QString &folder, LoadCompletion done) = 0;
};

// The runtime where mlx does not exist (every Linux machine): unavailable, and refuses every load.
class UnavailableMLXRuntime final : public MLXRuntime {
public:
    bool isAvailable() const override { return false; }
    qint64 cacheLimit() const override { return m_cacheLimit; }
    void setCacheLimit(qint64 bytes) override { m_cacheLimit = bytes; }
    void clearCache() override {}
    void load(const QString &folder, LoadCompletion done) override;

private:
    qint64 m_cacheLimit = 0;
};

}  // namespace parlendo
