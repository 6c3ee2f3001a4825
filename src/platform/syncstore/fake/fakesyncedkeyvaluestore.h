#pragma once

#include "platform/syncstore/syncedkeyvaluestore.h"

namespace parlendo {

// What several fake devices share: every device's values, on a clock that moves one second per
// write so that the last write is the newest. A device sees the others' writes at its next
// synchronize(), or at once with deliverAt() set.
class FakeSyncedCloud : public QObject {
    Q_OBJECT
public:
    QMap<QString, SyncedValueTable::DeviceValues> devices;
    QDateTime clock = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

    QDateTime tick()
    {
        clock = clock.addSecs(1);
        return clock;
    }
    void store(const QString &device, const SyncedValueTable::DeviceValues &values)
    {
        devices.insert(device, values);
        emit written(device);
    }

signals:
    void written(const QString &device);
};

class FakeSyncedKeyValueStore final : public SyncedKeyValueStore {
    Q_OBJECT
public:
    FakeSyncedKeyValueStore(FakeSyncedCloud &cloud, const QString &device, QObject *parent = nullptr)
        : SyncedKeyValueStore(parent),
          m_cloud(cloud),
          m_table(device)
    {
        connect(&m_cloud, &FakeSyncedCloud::written, this, [this](const QString &writer) {
            if (m_deliverAtOnce && writer != m_table.ownDevice())
                synchronize();
        });
    }

    // Deliver other devices' writes as they happen, as a watching backend does.
    void setDeliverAtOnce(bool atOnce) { m_deliverAtOnce = atOnce; }
    // No account: nothing is read, written or reported.
    void setAvailable(bool available) { m_available = available; }

    bool isAvailable() const override { return m_available; }
    std::optional<SyncedValue> value(const QString &key) const override
    {
        return m_available ? m_table.newest(key) : std::nullopt;
    }
    void setData(const QString &key, const QByteArray &data) override
    {
        if (m_available)
            m_cloud.store(m_table.ownDevice(), m_table.setOwn(key, data, m_cloud.tick()));
    }
    void synchronize() override
    {
        if (!m_available)
            return;
        const QStringList changed = m_table.replaceAll(m_cloud.devices, m_cloud.clock);
        if (!changed.isEmpty())
            emit changedExternally(changed);
    }

private:
    FakeSyncedCloud &m_cloud;
    SyncedValueTable m_table;
    bool m_available = true;
    bool m_deliverAtOnce = false;
};

}  // namespace parlendo
