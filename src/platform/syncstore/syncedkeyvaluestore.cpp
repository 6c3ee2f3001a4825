#include "syncedkeyvaluestore.h"

#include <QSet>

namespace parlendo {

const SyncedValueTable::DeviceValues &SyncedValueTable::own() const
{
    static const DeviceValues none;
    const auto found = m_devices.constFind(m_ownDevice);
    return found == m_devices.cend() ? none : *found;
}

std::optional<SyncedValue> SyncedValueTable::newest(const QString &key) const
{
    std::optional<SyncedValue> best;
    for (auto device = m_devices.cbegin(); device != m_devices.cend(); ++device) {
        const auto found = device->constFind(key);
        if (found == device->cend())
            continue;
        // Every device must agree on the newest value: equal stamps fall to the larger device id.
        const bool newer =
            !best || found->written > best->written || (found->written == best->written && device.key() > best->device);
        if (newer)
            best = SyncedValue{found->data, found->written, device.key(), device.key() == m_ownDevice};
    }
    return best;
}

QMap<QString, SyncedValueTable::DeviceValues> SyncedValueTable::withStampsUpTo(QMap<QString, DeviceValues> devices,
                                                                              const QDateTime &now)
{
    QMap<Slot, FutureStamp> seen;
    for (auto device = devices.begin(); device != devices.end(); ++device) {
        for (auto value = device->begin(); value != device->end(); ++value) {
            if (value->written <= now)
                continue;
            const Slot slot{device.key(), value.key()};
            const auto earlier = m_futureStamps.constFind(slot);
            const bool same = earlier != m_futureStamps.cend() && earlier->announced == value->written;
            const QDateTime taken = same ? earlier->taken : now;
            seen.insert(slot, FutureStamp{value->written, taken});
            value->written = taken;
        }
    }
    m_futureStamps = seen;
    return devices;
}

QStringList SyncedValueTable::replaceAll(const QMap<QString, DeviceValues> &devices, const QDateTime &now)
{
    m_devices = withStampsUpTo(devices, now.toUTC());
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
    if (const std::optional<SyncedValue> current = newest(key); current && current->written >= stamp)
        stamp = current->written.addMSecs(1);
    m_devices[m_ownDevice].insert(key, StampedValue{data, stamp});
    m_seen.insert(key, data);
    return own();
}

void SyncedValueTable::forget()
{
    m_devices.clear();
    m_futureStamps.clear();
    m_seen.clear();
    m_hasRead = false;
}

}  // namespace parlendo
