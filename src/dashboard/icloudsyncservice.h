#pragma once

#include "settings/usagecountssync.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace parlendo {

class DefaultsStore;
class SyncedKeyValueStore;

// Mirrors the daily usage counters through the synced store, so that every machine of the user
// shows the larger count of each day. The value under usageMetricsKey is one device's whole
// dictionary as compact JSON ({"2024-03-05":3,…}); pushes carry the entries every device can read
// only (isShareableCount), and a value holding any other entry is refused whole.
//
// A clear is published under clearedKey as the day key of the day it was made on. Merges take no
// count of that day or an earlier one, from any device, so a clear holds over the days other
// devices still hold; the marker is a key of its own, so a device that does not know it still
// reads every value as before.
//
// Everything is gated by the "icloud_sync_enabled" defaults key (the settings object writes it
// before it pushes); a store without account makes push and merge do nothing as well.
//
// Built at start-up: the constructor runs the store's first scan, which merges a value another
// device wrote since this one last looked. Merges run on the GUI thread from the store's change
// signal, so one never runs inside an increment. References must outlive the object.
class iCloudSyncService : public QObject, public UsageCountsSync {
    Q_OBJECT
public:
    static inline const QString usageMetricsKey = QStringLiteral("release_usage_metrics");
    static inline const QString clearedKey = QStringLiteral("release_usage_metrics_cleared");

    iCloudSyncService(DefaultsStore &defaults, SyncedKeyValueStore &store, QObject *parent = nullptr);

    bool isEnabled() const;

    // Replaces this device's shared value with the counts (after a count).
    void push(const QMap<QString, qint64> &dailyCounts) override;
    // Switching sync on: when the newest shared value is another device's, it is merged into the
    // local counters first and the union pushed, so a new or returning machine does not replace
    // the days the others share. Our own newest value is not merged back: it would undo a clear.
    void pushOnSwitchingOn(const QMap<QString, qint64> &dailyCounts) override;
    // Publishes the clear (when sync is on; else the next push does).
    void markCleared(const QString &dayKey) override;
    // The latest clear to honour: this device's own or the newest one another device published.
    std::optional<QDate> clearedThrough() const;

    // The newest shared counts, when sync is on and they decode; nothing otherwise.
    std::optional<QMap<QString, qint64>> pullRemoteCounts() const;
    // Raises local days to larger shared counts and adds shared days above 0; never lowers or
    // removes a local day, never pushes. Writes only the entries it changes.
    void mergeRemoteCounts();

    // The shared value's form: all members shareable counts (isShareableCount), or nothing.
    static std::optional<QMap<QString, qint64>> decodeCounts(const QByteArray &json);
    static QByteArray encodeCounts(const QMap<QString, qint64> &counts);
    // The local entries a merge of `remote` into `local` sets.
    static QMap<QString, qint64> mergedEntries(const QMap<QString, qint64> &local, const QMap<QString, qint64> &remote);

private:
    // Merges the given shared counts into the stored ones; true when something changed.
    bool mergeIntoLocal(const QMap<QString, qint64> &remote);
    // Writes this device's clear when no device published one as late.
    void publishClear();
    std::optional<QDate> sharedClear() const;

    DefaultsStore &m_defaults;
    SyncedKeyValueStore &m_store;
};

}  // namespace parlendo
