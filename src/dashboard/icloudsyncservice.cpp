/*
 * Shares daily usage counts between devices through two keys of a synced store: the counts as one
 * JSON object, and the day of a clear. Outgoing counts are filtered, encoded and stored, followed
 * by the clear day if it is newer, and then the store is synchronized. Incoming counts are
 * decoded, stripped of cleared days and merged by taking the larger count of each day, so merging
 * the same value again changes nothing. The local counts and clear day are read from the defaults
 * store when needed, not cached here.
 */
#include "icloudsyncservice.h"

#include "platform/defaults/defaultsstore.h"
#include "platform/syncstore/syncedkeyvaluestore.h"
#include "settings/dailycounts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace parlendo {

namespace {

// Written by the settings object on every set of iCloudSyncEnabled, before it pushes.
const QString kSyncEnabledKey = QStringLiteral("icloud_sync_enabled");

// Accepts whole JSON numbers only: 3 and 3.0 give 3, while 2.5, true and a quoted "3" give
// nothing.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    // Integers are taken from the variant first, because a detour through double would lose digits
    // above 2^53.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53: larger doubles are no exact counts
    // The limit also keeps the cast below defined, since a double outside the range of qint64 must
    // not be converted.
    if (std::floor(number) != number || std::fabs(number) > kExactLimit)
        return std::nullopt;
    return qint64(number);
}

}  // namespace

iCloudSyncService::iCloudSyncService(DefaultsStore &defaults, SyncedKeyValueStore &store, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_store(store)
{
    // Connected before the first synchronize, so that a change found by that call already reaches
    // the merge.
    connect(&m_store, &SyncedKeyValueStore::changedExternally, this, [this] { mergeRemoteCounts(); });
    m_store.synchronize();
}

bool iCloudSyncService::isEnabled() const { return m_defaults.boolValue(kSyncEnabledKey) && m_store.isAvailable(); }

void iCloudSyncService::push(const QMap<QString, qint64> &dailyCounts)
{
    if (!isEnabled())
        return;
    QMap<QString, qint64> shareable;
    for (auto it = dailyCounts.cbegin(); it != dailyCounts.cend(); ++it) {
        // A single unshareable entry would make decodeCounts refuse the whole value on the
        // receiving side, so such entries are left out here.
        if (isShareableCount(it.key(), it.value()))
            shareable.insert(it.key(), it.value());
    }
    m_store.setData(usageMetricsKey, encodeCounts(shareable));
    // Catches up on a clear made while sync was off, when markCleared returned early.
    publishClear();
    m_store.synchronize();
}

// The day is taken from the defaults store, not from the argument, so the clear must be recorded
// there before this call.
void iCloudSyncService::markCleared(const QString &)
{
    if (!isEnabled())
        return;
    publishClear();
    m_store.synchronize();
}

void iCloudSyncService::publishClear()
{
    const std::optional<QDate> own = readClearedThrough(m_defaults);
    const std::optional<QDate> shared = sharedClear();
    // The shared day only moves forward: an own clear of 5 March replaces a shared 3 March or a
    // missing one, but leaves 5 or 7 March alone.
    if (own && (!shared || *shared < *own))
        m_store.setData(clearedKey, own->toString(u"yyyy-MM-dd").toLatin1());
}

std::optional<QDate> iCloudSyncService::sharedClear() const
{
    const std::optional<SyncedValue> value = m_store.value(clearedKey);
    if (!value)
        return std::nullopt;
    // For a marker written on 5 March UTC, days up to 6 March count and 7 March is ignored;
    // publishClear then treats it as missing and may overwrite it.
    const std::optional<QDate> day = dayOfKey(QString::fromLatin1(value->data));
    // A clear is made on the day it is written (a day ahead at most, across time zones): a later
    // day would stop days that have not happened yet from ever being shared.
    if (!day || *day > value->written.toUTC().date().addDays(1))
        return std::nullopt;
    return day;
}

std::optional<QDate> iCloudSyncService::clearedThrough() const
{
    const std::optional<QDate> own = readClearedThrough(m_defaults);
    // Only the store's availability is asked here, not the sync switch, so a shared clear counts
    // even while sync is off.
    const std::optional<QDate> shared = m_store.isAvailable() ? sharedClear() : std::nullopt;
    if (own && shared)
        return std::max(*own, *shared);
    return own ? own : shared;
}

void iCloudSyncService::pushOnSwitchingOn(const QMap<QString, qint64> &dailyCounts)
{
    if (!isEnabled())
        return;
    m_store.synchronize();
    const std::optional<SyncedValue> newest = m_store.value(usageMetricsKey);
    if (newest && !newest->ours) {
        if (const auto remote = decodeCounts(newest->data); remote && mergeIntoLocal(*remote)) {
            // The counts are read back because the caller's dailyCounts predate the merge; pushing
            // those would drop what was just taken in.
            push(readDailyCounts(m_defaults));
            return;
        }
    }
    push(dailyCounts);
}

std::optional<QMap<QString, qint64>> iCloudSyncService::pullRemoteCounts() const
{
    if (!isEnabled())
        return std::nullopt;
    const std::optional<SyncedValue> value = m_store.value(usageMetricsKey);
    if (!value)
        return std::nullopt;
    return decodeCounts(value->data);
}

void iCloudSyncService::mergeRemoteCounts()
{
    if (const auto remote = pullRemoteCounts())
        mergeIntoLocal(*remote);
}

bool iCloudSyncService::mergeIntoLocal(const QMap<QString, qint64> &remote)
{
    const std::optional<QDate> cleared = clearedThrough();
    QMap<QString, qint64> uncleared;
    for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
        // A clear of 5 March drops 5 March and keeps 6 March. An empty optional ranks below a set
        // one, so a key that yields no day is dropped too once there is a clear.
        if (!cleared || dayOfKey(it.key()) > cleared)
            uncleared.insert(it.key(), it.value());
    }
    const QMap<QString, qint64> entries = mergedEntries(readDailyCounts(m_defaults), uncleared);
    // False tells pushOnSwitchingOn that the caller's counts are still current.
    if (entries.isEmpty())
        return false;
    writeDailyCountEntries(m_defaults, entries);
    return true;
}

std::optional<QMap<QString, qint64>> iCloudSyncService::decodeCounts(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, qint64> counts;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<qint64> count = integerOf(it.value());
        if (!count || !isShareableCount(it.key(), *count))
            return std::nullopt;
        counts.insert(it.key(), *count);
    }
    // An empty object gives an empty map, which is a valid value and not the same as nothing.
    return counts;
}

QByteArray iCloudSyncService::encodeCounts(const QMap<QString, qint64> &counts)
{
    QJsonObject object;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QMap<QString, qint64> iCloudSyncService::mergedEntries(const QMap<QString, qint64> &local,
                                                       const QMap<QString, qint64> &remote)
{
    QMap<QString, qint64> entries;
    for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
        const auto mine = local.constFind(it.key());
        // A local 5 stays against a remote 3 or 5 and gives way to 7. A day missing locally is
        // added for 7 but not for 0.
        const bool take = mine == local.cend() ? it.value() > 0 : *mine < it.value();
        if (take)
            entries.insert(it.key(), it.value());
    }
    return entries;
}

}  // namespace parlendo
