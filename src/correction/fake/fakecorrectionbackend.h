#pragma once

#include "correction/correctionbackendprotocol.h"

#include <QList>
#include <QString>

#include <functional>

namespace parlendo {

// A back end a test drives: records every call and answers only when the test says so, like a
// model that takes its time. Answers run the caller's completion at once (the test is the event
// loop here).
class FakeCorrectionBackend final : public CorrectionBackendProtocol {
public:
    struct Pending {
        enum class Kind { correct, streaming, classify } kind;
        CorrectionRequest request;
        QString appName;
        ChunkHandler onChunk;
        TextCompletion done;
    };

    explicit FakeCorrectionBackend(CorrectionBackend type, QString modelId) : type(type), modelId(std::move(modelId)) {}
    ~FakeCorrectionBackend() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    void loadModel(Completion done) override
    {
        ++loadCalls;
        if (done)
            loadWaiters.append(std::move(done));
    }
    void correct(const CorrectionRequest &request, TextCompletion done) override
    {
        pending.append({Pending::Kind::correct, request, {}, {}, std::move(done)});
    }
    void correctStreaming(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done) override
    {
        pending.append({Pending::Kind::streaming, request, {}, std::move(onChunk), std::move(done)});
    }
    void cancelGeneration() override { ++cancelCalls; }
    void classifyScene(const QString &appName, TextCompletion done) override
    {
        pending.append({Pending::Kind::classify, {}, appName, {}, std::move(done)});
    }
    void unloadModel() override { ++unloadCalls; }
    void warmUp(const CorrectionRequest &likely, Completion done) override
    {
        warmUps.append(likely);
        loadModel(std::move(done));
    }

    // Answers the oldest open request.
    void answer(Result<QString> result)
    {
        Q_ASSERT(!pending.isEmpty());
        Pending first = pending.takeFirst();
        first.done(std::move(result));
    }

    const CorrectionBackend type;
    const QString modelId;
    QList<Pending> pending;
    QList<Completion> loadWaiters;
    QList<CorrectionRequest> warmUps;
    int loadCalls = 0;
    int cancelCalls = 0;
    int unloadCalls = 0;
    std::function<void()> onDestroyed;
};

}  // namespace parlendo
