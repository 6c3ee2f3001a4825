#pragma once

#include "platform/defaults/defaultsstore.h"

#include <QMap>
#include <QTimer>

namespace parlendo {

// Defaults persisted in one JSON file whose values carry explicit type tags, so that 1 and 1.0,
// data and text, or a date and its text survive a round trip as different kinds.
// Writes land in memory at once; the file is rewritten atomically shortly after a change
// (coalescing bursts) and on flush()/destruction. A file that cannot be read as such a store is
// moved aside (never deleted) and the store starts empty.
class JsonFileDefaultsStore final : public DefaultsStore {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 300;

    explicit JsonFileDefaultsStore(QString filePath, QObject *parent = nullptr);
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
    void load();
    void moveAside(const QString &reason);
    void scheduleSave();

    QString m_filePath;
    QMap<QString, QVariant> m_values;
    QTimer m_saveTimer;
    bool m_dirty = false;
};

}  // namespace parlendo
