#pragma once

#include "correction/mlxruntime.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <memory>

namespace parlendo {

// An MLX runtime a test scripts: each generation yields the next scripted list of chunks, one
// event per turn of the event loop (so a cancel between events is seen), and records what it was
// given.
class FakeMLXRuntime final : public MLXRuntime {
public:
    struct Call {
        QList<MLXChatMessage> messages;
        MLXGenerateParameters parameters;
    };

    bool available = true;  // false: a machine where mlx cannot run

    bool isAvailable() const override { return available; }
    qint64 cacheLimit() const override { return m_cacheLimit; }
    void setCacheLimit(qint64 bytes) override { m_cacheLimit = bytes; }
    void clearCache() override { ++m_clearCacheCount; }
    void load(const QString &folder, LoadCompletion done) override
    {
        m_loadedFolders.append(folder);
        std::optional<Error> failure = m_loadFailure;
        auto container = std::make_shared<Container>(*this);
        post([done = std::move(done), failure, container] {
            if (failure)
                return done(*failure);
            done(std::shared_ptr<MLXModelContainer>(container));
        });
    }

    // The chunks of the next generations, in order; a generation without a script yields nothing.
    void script(const QStringList &chunks) { m_scripts.append(chunks); }
    void failLoads(const Error &error) { m_loadFailure = error; }

    const QList<Call> &calls() const { return m_calls; }
    const QStringList &loadedFolders() const { return m_loadedFolders; }
    int clearCacheCount() const { return m_clearCacheCount; }
    // Events the generations handed out (a stopped generation hands out no more).
    int deliveredEvents() const { return m_delivered; }

private:
    class Container final : public MLXModelContainer {
    public:
        explicit Container(FakeMLXRuntime &runtime) : m_runtime(runtime) {}
        void generate(const QList<MLXChatMessage> &messages, const MLXGenerateParameters &parameters,
                      TextHandler onText, std::function<void(Result<void>)> done) override
        {
            m_runtime.m_calls.append({messages, parameters});
            const QStringList chunks = m_runtime.m_scripts.isEmpty() ? QStringList() : m_runtime.m_scripts.takeFirst();
            m_runtime.deliver(chunks, 0, std::move(onText), std::move(done));
        }

    private:
        FakeMLXRuntime &m_runtime;
    };

    static void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }

    void deliver(QStringList chunks, qsizetype at, MLXModelContainer::TextHandler onText,
                 std::function<void(Result<void>)> done)
    {
        post([this, chunks, at, onText, done] {
            if (at >= chunks.size())
                return done({});
            ++m_delivered;
            if (!onText(chunks.at(at)))
                return done({});
            deliver(chunks, at + 1, onText, done);
        });
    }

    qint64 m_cacheLimit = 0;
    int m_clearCacheCount = 0;
    int m_delivered = 0;
    std::optional<Error> m_loadFailure;
    QList<QStringList> m_scripts;
    QList<Call> m_calls;
    QStringList m_loadedFolders;
};

}  // namespace parlendo
