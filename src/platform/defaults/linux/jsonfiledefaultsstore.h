#pragma once

#include "core/scheduler.h"
#include "platform/defaults/defaultsstore.h"

#include <QMap>

#include <chrono>
#include <memory>
#include <optional>

namespace parlendo {

// Defaults persisted in one JSON file whose values carry explicit type tags, so that 1 and 1.0,
// data and text, or a date and its text survive a round trip as different kinds.
// Writes land in memory at once; the file is rewritten atomically once changes have paused for
// kSaveDelay (coalescing bursts), yet never later than kMaxSaveDelay after the first unsaved
// change, and on flush()/destruction. A file that cannot be read as such a store is
// moved aside (never deleted) and the store starts empty; takeMovedAsidePath() then tells where.
class JsonFileDefaultsStore final : public DefaultsStore {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay{300};
    static constexpr std::chrono::milliseconds kMaxSaveDelay{1000};

    // Times its writes with Qt timers.
    explicit JsonFileDefaultsStore(QString filePath, QObject *parent = nullptr);
    // Times its writes with `scheduler`, which must outlive the store.
    JsonFileDefaultsStore(QString filePath, Scheduler &scheduler, QObject *parent = nullptr);
    ~JsonFileDefaultsStore() override;

    QVariant object(const QString &key) const override { return m_values.value(key); }
    void setObject(const QString &key, const QVariant &value) override;
    void removeObject(const QString &key) override;
    QStringList keys() const override { return m_values.keys(); }

    // Writes pending changes now. Returns false (and logs) when the file could not be written;
    // the values stay in memory and the next change tries again.
    bool flush();
    QString filePath() const { return m_filePath; }

    // The tagged JSON form, exposed for tests of the format.
    static QJsonValue encode(const QVariant &value);
    static std::optional<QVariant> decode(const QJsonValue &tagged);

private:
    void init();
    void load();
    void moveAside(const QString &reason);
    void scheduleSave();

    QString m_filePath;
    QMap<QString, QVariant> m_values;
    std::unique_ptr<QtScheduler> m_ownScheduler;  // before m_scheduler, which may refer to it
    Scheduler &m_scheduler;
    std::optional<Scheduler::TaskId> m_saveTask;
    std::optional<Scheduler::Clock::time_point> m_firstUnsavedChange;
    bool m_dirty = false;
};

}  // namespace parlendo
