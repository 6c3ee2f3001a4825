/*
 * Holds each device's stamped values and picks the newest per key by one ranking, which reading,
 * change reports and writing all share. replaceAll() and setOwn() also keep m_seen current, the
 * data last known here per key, and that decides what counts as an outside change.
 */
#include "syncedkeyvaluestore.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace parlendo {

const SyncedValueTable::DeviceValues &SyncedValueTable::own() const
{
    // Lets own() return a reference without inserting an entry for a device that has no values
    // yet.
    static const DeviceValues none;
    const auto found = m_devices.constFind(m_ownDevice);
    return found == m_devices.cend() ? none : *found;
}

std::optional<SyncedValue> SyncedValueTable::newest(const QString &key) const
{
    std::optional<SyncedValue> best;
    bool bestPlausible = false;
    for (auto device = m_devices.cbegin(); device != m_devices.cend(); ++device) {
        const auto found = device->constFind(key);
        if (found == device->cend())
            continue;
        const bool plausible = isPlausible(found->written);
        // Compared from left to right: plausible beats implausible, then the later stamp wins,
        // then the larger id. Two stamps of 09:00 from "a" and "b" give "b".
        const auto rank = std::tuple(plausible, found->written, device.key());
        if (best && rank <= std::tuple(bestPlausible, best->written, best->device))
            continue;
        best = SyncedValue{found->data, found->written, device.key(), device.key() == m_ownDevice};
        bestPlausible = plausible;
    }
    if (best && !bestPlausible)
        best->written = QDateTime();
    return best;
}

QStringList SyncedValueTable::replaceAll(const QMap<QString, DeviceValues> &devices, const QDateTime &now)
{
    m_devices = devices;
    m_latestPlausible = now.toUTC().addSecs(kClockToleranceSecs);
    if (!m_hasRead) {
        m_hasRead = true;
        m_seen.clear();
        for (auto it = own().cbegin(); it != own().cend(); ++it)
            m_seen.insert(it.key(), it->data);
    }
    QSet<QString> keys;
    for (const DeviceValues &values : m_devices) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            keys.insert(it.key());
    }
    QStringList changed;
    for (const QString &key : keys) {
        const std::optional<SyncedValue> value = newest(key);
        const auto seen = m_seen.constFind(key);
        // newest() finds something for every key collected above, so `value` is set.
        if (!value->ours && (seen == m_seen.cend() || *seen != value->data))
            changed.append(key);
        m_seen.insert(key, value->data);
    }
    changed.sort();
    return changed;
}

const SyncedValueTable::DeviceValues &SyncedValueTable::setOwn(const QString &key, const QByteArray &data,
                                                               const QDateTime &now)
{
    QDateTime stamp = now.toUTC();
    // Before the first reading the limit is invalid and no stamp would pass; this lets our own one
    // count.
    m_latestPlausible = std::max(m_latestPlausible, stamp.addSecs(kClockToleranceSecs));
    // With a known stamp of 10:00:05.000 and a clock at 10:00:00.000, ours becomes 10:00:05.001.
    // An implausible stamp comes back invalid, sorts before ours and does not push it.
    if (const std::optional<SyncedValue> current = newest(key); current && current->written >= stamp)
        stamp = current->written.addMSecs(1);
    m_devices[m_ownDevice].insert(key, StampedValue{data, stamp});
    m_seen.insert(key, data);
    return own();
}

void SyncedValueTable::forget()
{
    m_devices.clear();
    m_latestPlausible = QDateTime();
    m_seen.clear();
    m_hasRead = false;
}

}  // namespace parlendo
