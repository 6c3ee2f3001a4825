#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// One device's value under a key, with the moment it was written.
struct StampedValue {
    QByteArray data;
    QDateTime written;  // UTC, millisecond precision
    friend bool operator==(const StampedValue &, const StampedValue &) = default;
};

// The newest value under a key across the devices, and who wrote it.
struct SyncedValue {
    QByteArray data;
    QDateTime written;  // invalid when the stamp lies beyond every device's clock (see SyncedValueTable)
    QString device;
    bool ours = false;
};

// A small per-user store shared between the user's machines: each device writes data under text
// keys, a read gives each key's newest value whichever device wrote it. Stands in for a cloud
// key-value store. "No account" (isAvailable() false) makes every operation do nothing.
// GUI thread only.
class SyncedKeyValueStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;
    // The newest value under the key; nothing while unavailable or when no device holds one.
    virtual std::optional<SyncedValue> value(const QString &key) const = 0;
    // Replaces this device's value under the key; it becomes the newest one.
    virtual void setData(const QString &key, const QByteArray &data) = 0;
    // Reads the other devices' values again (and reports what changed).
    virtual void synchronize() = 0;

signals:
    // Keys whose newest value is another device's and differs from what this device last read or
    // wrote; this device's own writes never raise it.
    void changedExternally(const QStringList &keys);
};

// The bookkeeping behind both backends: every device's values, the newest per key, and what this
// device has seen. A device's values are a map key → stamped value.
class SyncedValueTable {
public:
    using DeviceValues = QMap<QString, StampedValue>;

    explicit SyncedValueTable(QString ownDevice) : m_ownDevice(std::move(ownDevice)) {}

    QString ownDevice() const { return m_ownDevice; }
    const DeviceValues &own() const;
    std::optional<SyncedValue> newest(const QString &key) const;

    // Takes a fresh reading of every device (ours included) and answers the keys that changed
    // externally. The first reading after construction or forget() takes our own values as seen,
    // so values other devices wrote since then count as changes.
    //
    // Every device must agree on the newest value whenever it reads, so the order of the values
    // depends on the stamps alone, never on when a device first saw them: newest is the latest
    // stamp, equal stamps fall to the larger device id. A stamp more than kClockTolerance after
    // `now` (a clock years ahead, a damaged or hostile file) lies beyond every device's clock: it
    // ranks below every other stamp and reads as an unknown moment, so any device's next write is
    // newer than it on every device, however late each reads the folder.
    QStringList replaceAll(const QMap<QString, DeviceValues> &devices, const QDateTime &now);
    // Sets our value, stamped `now` or just after the newest stamp known for the key when a clock
    // runs behind, so that it is the newest; answers our values to be written.
    const DeviceValues &setOwn(const QString &key, const QByteArray &data, const QDateTime &now);
    // Forgets everything, as before the first reading (a new folder).
    void forget();

    // How far another device's clock may run ahead of ours and its stamps still count.
    static constexpr qint64 kClockToleranceSecs = 24 * 60 * 60;

private:
    bool isPlausible(const QDateTime &written) const { return written <= m_latestPlausible; }

    QString m_ownDevice;
    QMap<QString, DeviceValues> m_devices;
    QDateTime m_latestPlausible;
    QMap<QString, QByteArray> m_seen;
    bool m_hasRead = false;
};

}  // namespace parlendo
