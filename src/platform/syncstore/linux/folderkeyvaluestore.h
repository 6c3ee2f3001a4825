#pragma once

#include "platform/syncstore/syncedkeyvaluestore.h"

#include <QFileSystemWatcher>
#include <QSet>

namespace parlendo {

class DefaultsStore;
class Scheduler;

// The synced store kept in a folder the user chooses (a folder a sync tool such as Syncthing
// shares between machines). Each device writes only its own file, "<device id>.json", replaced
// whole through QSaveFile:
//     {"<key>": {"data": "<base64>", "written": "2024-03-05T09:07:03.000Z"}, …}
// A read takes each key's newest value over every device file in the folder. Files with other
// names (a sync tool's temporary and conflict copies) and files that do not parse are skipped,
// each logged once; an entry that does not parse costs only its own key. Stamps far beyond this
// device's clock rank below every other (see SyncedValueTable::replaceAll), and a file is replaced
// only by one that reads back as written, so no device ever writes what the others refuse. A watcher on
// the folder and on every device file, re-armed after each change because sync tools replace
// files by rename, rescans and reports what other devices changed.
//
// The folder is the defaults key kFolderKey (empty: no account); a new value takes effect at
// once. The device id is kDeviceIdKey, made once. The first scan happens at the first
// synchronize(). `clock` stamps the writes. References must outlive the object. GUI thread only.
class FolderKeyValueStore final : public SyncedKeyValueStore {
    Q_OBJECT
public:
    static inline const QString kFolderKey = QStringLiteral("usage_sync_folder");
    static inline const QString kDeviceIdKey = QStringLiteral("usage_sync_device_id");

    FolderKeyValueStore(DefaultsStore &defaults, const Scheduler &clock, QObject *parent = nullptr);

    bool isAvailable() const override { return !m_folder.isEmpty(); }
    std::optional<SyncedValue> value(const QString &key) const override;
    void setData(const QString &key, const QByteArray &data) override;
    void synchronize() override;

    QString folder() const { return m_folder; }
    QString deviceId() const { return m_table.ownDevice(); }

private:
    void applyFolder();
    void rescan();
    void rescanSoon();
    void rearm(const QStringList &deviceFiles);
    QString ownFilePath() const;
    void logOnce(QSet<QString> &logged, const QString &name, const QString &line);

    DefaultsStore &m_defaults;
    const Scheduler &m_clock;
    SyncedValueTable m_table;
    QString m_folder;
    QFileSystemWatcher m_watcher;
    bool m_rescanPending = false;
    QSet<QString> m_loggedForeignNames;
    QSet<QString> m_loggedBrokenFiles;
};

}  // namespace parlendo
