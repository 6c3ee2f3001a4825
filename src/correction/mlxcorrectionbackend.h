#pragma once

#include "core/lifetimeguard.h"
#include "correction/correctionbackendprotocol.h"
#include "correction/correctionprompts.h"
#include "correction/mlxruntime.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace parlendo {

class MachineInfo;

// The correction back end on the MLX runtime: runs the model folder "mlx-<id>" of the
// correction-models folder. Only Apple silicon runs it: on any other hardware loadModel fails with
// backendUnavailable "Apple MLX 仅支持 Apple Silicon 设备" (after the process's cache limit has been
// set). cancelGeneration stops only a streamed generation, at its next piece, which then answers
// the text so far; a cancel issued while none streams is cleared when the next one starts.
// Releasing the back end answers every call still waiting for the model with kCancelledErrorCode.
// The runtime and machine must outlive the back end. GUI thread.
class MLXCorrectionBackend final : public CorrectionBackendProtocol {
public:
    static constexpr qint64 kGpuCacheLimit = 1024LL * 1024 * 1024;

    MLXCorrectionBackend(QString modelId, MLXRuntime &runtime, const MachineInfo &machine,
                         std::function<PromptSettings()> promptSettings);
    ~MLXCorrectionBackend() override;

    void loadModel(Completion done) override;
    void correct(const CorrectionRequest &request, TextCompletion done) override;
    void correctStreaming(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done) override;
    void cancelGeneration() override;
    void classifyScene(const QString &appName, TextCompletion done) override;
    void unloadModel() override;

    bool isLoaded() const { return m_container != nullptr; }

    // The messages of a correction: the Gemma entry folds the system prompt into the user message;
    // a blank system prompt is not sent.
    static QList<MLXChatMessage> correctionMessages(const QString &system, const QString &user);

private:
    void withContainer(std::function<void(std::shared_ptr<MLXModelContainer>)> work, std::function<void(Error)> fail);
    std::pair<QString, QString> promptPair(const CorrectionRequest &request) const;

    QString m_modelId;
    MLXRuntime &m_runtime;
    const MachineInfo &m_machine;
    std::function<PromptSettings()> m_promptSettings;
    std::shared_ptr<MLXModelContainer> m_container;
    QList<Completion> m_loadWaiters;
    std::shared_ptr<std::atomic<bool>> m_cancelFlag = std::make_shared<std::atomic<bool>>(false);
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
