/*
 * Shares values between devices through one JSON file per device in a common folder. A write goes
 * through m_table into this device's own file. Reads are answered from m_table alone, which
 * rescan() refills from every device file it finds. Watcher signals reach rescan() through a
 * queued call that merges bursts, while synchronize() runs it directly. When the folder setting
 * changes, applyFolder() empties the table and the watches, so a synchronize() has to follow
 * before the new folder's values show.
 */
#include "folderkeyvaluestore.h"

#include "core/log.h"
#include "core/scheduler.h"
#include "platform/defaults/defaultsstore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

namespace parlendo {

namespace {

constexpr char kSuffix[] = ".json";

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][SyncFolder] ") + line); }

// Answers the stored id in one spelling, lower case and without braces, whatever form the defaults
// hold, so that the file name built from it passes deviceOfFileName(). A missing id, one that does
// not parse and the null UUID are all replaced by a fresh id, which is stored at once so that the
// next start finds the same one.
QString deviceIdFrom(DefaultsStore &defaults)
{
    const std::optional<QString> stored = defaults.string(FolderKeyValueStore::kDeviceIdKey);
    if (stored && !QUuid::fromString(*stored).isNull())
        return QUuid::fromString(*stored).toString(QUuid::WithoutBraces);
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    defaults.setString(FolderKeyValueStore::kDeviceIdKey, made);
    return made;
}

// The device id a file name stands for: exactly "<uuid>.json" in the form we write.
std::optional<QString> deviceOfFileName(const QString &name)
{
    if (!name.endsWith(QLatin1String(kSuffix)))
        return std::nullopt;
    const QString id = name.chopped(int(qstrlen(kSuffix)));
    const QUuid uuid = QUuid::fromString(id);
    // QUuid also parses other spellings, such as upper case or a form in braces. Comparing with
    // the bare form turns those away, so one device id cannot turn up under two file names.
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces) != id)
        return std::nullopt;
    return id;
}

QString stampText(const QDateTime &written) { return written.toUTC().toString(Qt::ISODateWithMs); }

// One key's entry: {"data": "<base64>", "written": "<ISO 8601 with milliseconds>"}.
std::optional<StampedValue> parseEntry(const QJsonValue &value)
{
    // A value that is no object becomes an empty one here, so it fails the check on "data" and
    // "written" below and needs no test of its own.
    const QJsonObject entry = value.toObject();
    const QJsonValue data = entry.value(QLatin1String("data"));
    const QDateTime written =
        QDateTime::fromString(entry.value(QLatin1String("written")).toString(), Qt::ISODateWithMs);
    if (!data.isString() || !written.isValid())
        return std::nullopt;
    // With the abort option a stray character rejects the entry; the default decoding would skip
    // it and hand back different bytes. An empty string still decodes, to empty data.
    const auto decoded =
        QByteArray::fromBase64Encoding(data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return StampedValue{*decoded, written.toUTC()};
}

struct DeviceFile {
    SyncedValueTable::DeviceValues values;
    QStringList unreadableKeys;  // one bad entry costs only its own key
};

// Gives nothing only when the document as a whole is not a JSON object. An empty object is a good
// reading of a device without values, and bad entries are listed by key beside the good ones.
std::optional<DeviceFile> parseDeviceFile(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    DeviceFile file;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (const std::optional<StampedValue> value = parseEntry(it.value()))
            file.values.insert(it.key(), *value);
        else
            file.unreadableKeys.append(it.key());
    }
    return file;
}

QByteArray serializeDeviceFile(const SyncedValueTable::DeviceValues &values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        object.insert(it.key(), QJsonObject{
                                    {QStringLiteral("data"), QString::fromLatin1(it->data.toBase64())},
                                    {QStringLiteral("written"), stampText(it->written)},
                                });
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Whether every device, this one included, reads back exactly `values` from `bytes`.
bool readsBackAs(const QByteArray &bytes, const SyncedValueTable::DeviceValues &values)
{
    // A stamp that ISO text cannot carry, such as one past the year 9999, comes back as an
    // unreadable key, so the answer is false before such a file can reach the folder.
    const std::optional<DeviceFile> file = parseDeviceFile(bytes);
    return file && file->unreadableKeys.isEmpty() && file->values == values;
}

}  // namespace

FolderKeyValueStore::FolderKeyValueStore(DefaultsStore &defaults, const Scheduler &clock, QObject *parent)
    : SyncedKeyValueStore(parent),
      m_defaults(defaults),
      m_clock(clock),
      m_table(deviceIdFrom(defaults))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderKeyValueStore::rescanSoon);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FolderKeyValueStore::rescanSoon);
    connect(&m_defaults, &DefaultsStore::valueChanged, this, [this](const QString &key) {
        if (key != kFolderKey)
            return;
        // The setting can change while the folder stays the same, for example when only a trailing
        // slash is added. Comparing the cleaned paths avoids a needless scan then.
        const QString previous = m_folder;
        applyFolder();
        if (m_folder != previous)
            synchronize();
    });
    applyFolder();
}

void FolderKeyValueStore::applyFolder()
{
    const QString folder = m_defaults.string(kFolderKey).value_or(QString()).trimmed();
    // Cleaning makes "/data/sync/" and "/data/x/../sync" the same folder. The empty setting is
    // kept apart because QDir would resolve it to the current directory.
    const QString cleaned = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    if (cleaned == m_folder)
        return;
    // Guarded because Qt prints a warning when removePaths() gets an empty list.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    // The old folder's values must go before the new path is set, or the next setData() would
    // write them into the new folder's file. It also makes the next scan count as a first reading.
    m_table.forget();
    m_folder = cleaned;
    if (m_folder.isEmpty())
        return;
    // mkpath() succeeds for a folder that already exists. A failure is only logged: m_folder stays
    // set, and isAvailable() keeps answering true.
    if (!QDir().mkpath(m_folder))
        log(QStringLiteral("cannot create %1").arg(m_folder));
    log(QStringLiteral("syncing through %1 as %2").arg(m_folder, deviceId()));
}

QString FolderKeyValueStore::ownFilePath() const
{
    return QDir(m_folder).filePath(deviceId() + QLatin1String(kSuffix));
}

std::optional<SyncedValue> FolderKeyValueStore::value(const QString &key) const
{
    if (!isAvailable())
        return std::nullopt;
    return m_table.newest(key);
}

void FolderKeyValueStore::setData(const QString &key, const QByteArray &data)
{
    if (!isAvailable())
        return;
    // The table takes the value first, so value() answers with it whatever becomes of the file. A
    // failed write is logged but not reported to the caller, and the next rescan fills the table
    // from disk again.
    const SyncedValueTable::DeviceValues &own = m_table.setOwn(key, data, m_clock.wallNow());
    const QByteArray bytes = serializeDeviceFile(own);
    if (!readsBackAs(bytes, own)) {
        log(QStringLiteral("not writing %1: its stamps could not be read back").arg(ownFilePath()));
        return;
    }
    // Any failed step stops the chain before the rename in commit() takes effect, which leaves the
    // previous file in place. Other devices therefore find either the old text or the new one, not
    // half of it.
    QSaveFile file(ownFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        log(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

void FolderKeyValueStore::synchronize()
{
    if (isAvailable())
        rescan();
}

void FolderKeyValueStore::rescanSoon()
{
    // Sync tools touch several files at once; one rescan on the next turn covers them all.
    if (m_rescanPending)
        return;
    m_rescanPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the scan, so that a change signalled during or after it queues
            // another one.
            m_rescanPending = false;
            synchronize();
        },
        Qt::QueuedConnection);
}

void FolderKeyValueStore::rescan()
{
    QMap<QString, SyncedValueTable::DeviceValues> devices;
    QStringList deviceFiles;
    const QDir dir(m_folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const std::optional<QString> device = deviceOfFileName(name);
        if (!device) {
            // Conflict copies are worth a line; temporary files (ours from QSaveFile, a sync
            // tool's) come and go under fresh names and are passed over quietly.
            if (name.endsWith(QLatin1String(kSuffix)))
                logOnce(m_loggedForeignNames, name, QStringLiteral("skipping %1: not a device file").arg(name));
            continue;
        }
        QFile file(dir.filePath(name));
        const std::optional<DeviceFile> values =
            file.open(QIODevice::ReadOnly) ? parseDeviceFile(file.readAll()) : std::nullopt;
        // Listed before the parse result is looked at, so a broken file is watched too and its
        // repair triggers a rescan.
        deviceFiles.append(file.fileName());
        // A file that cannot be opened and one that does not parse are treated alike: the device
        // is left out of this reading, and its values leave the table until the file reads again.
        if (!values) {
            logOnce(m_loggedBrokenFiles, name, QStringLiteral("skipping %1: cannot be read").arg(name));
            continue;
        }
        // Once the file parses, a later breakage is worth a new log line.
        m_loggedBrokenFiles.remove(name);
        for (const QString &key : values->unreadableKeys) {
            // A file name cannot contain a slash, so this combined mark does not collide with the
            // mark of a whole file.
            logOnce(m_loggedBrokenFiles, name + QLatin1Char('/') + key,
                    QStringLiteral("skipping %1 in %2: cannot be read").arg(key, name));
        }
        devices.insert(*device, values->values);
    }
    rearm(deviceFiles);
    // The signal comes after the table is refilled, so a slot that calls value() gets the new
    // reading.
    const QStringList changed = m_table.replaceAll(devices, m_clock.wallNow());
    if (!changed.isEmpty())
        emit changedExternally(changed);
}

void FolderKeyValueStore::rearm(const QStringList &deviceFiles)
{
    if (!m_watcher.directories().contains(m_folder))
        m_watcher.addPath(m_folder);
    // The watcher drops a path when its file is deleted or replaced by rename, so such a file is
    // missing from this list and is added again. Files still watched are left alone.
    const QStringList watched = m_watcher.files();
    for (const QString &path : deviceFiles) {
        if (!watched.contains(path))
            m_watcher.addPath(path);
    }
}

void FolderKeyValueStore::logOnce(QSet<QString> &logged, const QString &name, const QString &line)
{
    if (logged.contains(name))
        return;
    logged.insert(name);
    log(line);
}

}  // namespace parlendo
