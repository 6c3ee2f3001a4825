/*
 * Keeps the defaults in a map in memory and mirrors them to one JSON file. load() fills the map at
 * construction; after that a change updates the map, has scheduleSave() plan a delayed write and
 * then emits valueChanged(). flush() writes the whole map, run by the timer, at application quit
 * or by the destructor. encode() and decode() mirror each other: a value is stored as an object
 * with one member named after its kind, so kinds survive the trip. A file that does not decode
 * completely goes to moveAside(), and the map stays empty.
 */
#include "jsonfiledefaultsstore.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace parlendo {

namespace {

// flush() writes both and load() demands both, so changing either one makes load() treat existing
// files as damaged and move them aside.
constexpr char kFormat[] = "parlendo-defaults";
constexpr int kVersion = 1;

QJsonObject tagged(const char *tag, const QJsonValue &value) { return QJsonObject{{QLatin1String(tag), value}}; }

}  // namespace

// Members are initialized in the order of their declaration, so m_ownScheduler has to be declared
// before m_scheduler, which is bound to the object it owns.
JsonFileDefaultsStore::JsonFileDefaultsStore(QString filePath, QObject *parent)
    : DefaultsStore(parent),
      m_filePath(std::move(filePath)),
      m_ownScheduler(std::make_unique<QtScheduler>()),
      m_scheduler(*m_ownScheduler)
{
    init();
}

// The caller keeps ownership of the scheduler, which must outlive the store: the flush() in the
// destructor may still cancel a task on it.
JsonFileDefaultsStore::JsonFileDefaultsStore(QString filePath, Scheduler &scheduler, QObject *parent)
    : DefaultsStore(parent),
      m_filePath(std::move(filePath)),
      m_scheduler(scheduler)
{
    init();
}

// Without an application object there is no quit signal to follow, and the destructor is what
// writes the last changes.
void JsonFileDefaultsStore::init()
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &JsonFileDefaultsStore::flush);
    load();
}

// Besides writing, flush() cancels a pending save task, whose lambda holds this and must not run
// after the store is gone.
JsonFileDefaultsStore::~JsonFileDefaultsStore() { flush(); }

void JsonFileDefaultsStore::setObject(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    if (!isStorable(value)) {
        printLine(QStringLiteral("[Defaults] refused a value of an unsupported kind or range for key %1 (%2)")
                      .arg(key, QString::fromLatin1(value.typeName())));
        return;
    }
    // The map and the save are settled before the signal, so a slot that reads the key sees the
    // new value and may itself set another. Setting an equal value again still plans a save and
    // emits.
    m_values.insert(key, normalized(value));
    scheduleSave();
    emit valueChanged(key);
}

void JsonFileDefaultsStore::removeObject(const QString &key)
{
    // Removing an absent key is no change: no save and no signal.
    if (m_values.remove(key) == 0)
        return;
    scheduleSave();
    emit valueChanged(key);
}

// Each change pushes the write back by kSaveDelay, but never past kMaxSaveDelay after the first
// unsaved change, so a steady stream of changes cannot put it off for good. Were the two 1 s and 5
// s, a change at 4.5 s after a first one at 0 s would be due at min(5.5, 5) = 5 s.
void JsonFileDefaultsStore::scheduleSave()
{
    m_dirty = true;
    const Scheduler::Clock::time_point now = m_scheduler.now();
    if (!m_firstUnsavedChange)
        m_firstUnsavedChange = now;
    const Scheduler::Clock::time_point due = std::min(now + kSaveDelay, *m_firstUnsavedChange + kMaxSaveDelay);
    if (m_saveTask)
        m_scheduler.cancel(*m_saveTask);
    m_saveTask = m_scheduler.postAfter(std::chrono::duration_cast<std::chrono::milliseconds>(due - now), [this] {
        // Cleared first, because the task is already running and flush() would otherwise try to
        // cancel it.
        m_saveTask.reset();
        flush();
    });
}

// Returns true when the file is up to date, also when there was nothing to write. After a failure
// m_dirty stays set, so a later flush(), such as the one at quit, tries again.
bool JsonFileDefaultsStore::flush()
{
    if (m_saveTask)
        m_scheduler.cancel(*std::exchange(m_saveTask, std::nullopt));
    // A failed write waits for the next change rather than retrying in a loop.
    m_firstUnsavedChange.reset();
    if (!m_dirty)
        return true;
    QJsonObject values;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        values.insert(it.key(), encode(it.value()));
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormat)},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("values"), values}};

    // QSaveFile does not create missing directories. The result is not checked here because a
    // missing directory makes the open below fail, which is reported.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the
    // way leaves the previous file as it was. The permissions are set before the first byte is
    // written, so the content does not lie in a file with wider access even for a moment.
    QSaveFile file(m_filePath);
    // The file may hold the model hub's token: readable by the user alone, as hub clients keep
    // their token files, also when an older file was wider open.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        printLine(QStringLiteral("[Defaults] could not write %1: %2").arg(m_filePath, file.errorString()));
        return false;
    }
    m_dirty = false;
    return true;
}

// Runs before anyone can be connected to the store and emits nothing. An absent file is a normal
// first start with an empty map, not damage.
void JsonFileDefaultsStore::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable but present: leave it alone and keep going in memory; writing may still work.
        printLine(QStringLiteral("[Defaults] could not read %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    const QJsonObject root = doc.object();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        moveAside(parseError.errorString());
        return;
    }
    // A missing or wrongly typed member reads as an empty text or 0 and fails the comparison. A
    // file with another version number is moved aside too, which keeps the next save from
    // overwriting it.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)
        || root.value(QStringLiteral("version")).toInt() != kVersion
        || !root.value(QStringLiteral("values")).isObject()) {
        moveAside(QStringLiteral("not a defaults file of a known version"));
        return;
    }
    // Collected apart from m_values, so a bad entry halfway through leaves the store empty rather
    // than partly filled.
    QMap<QString, QVariant> values;
    const QJsonObject stored = root.value(QStringLiteral("values")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const std::optional<QVariant> value = decode(it.value());
        if (!value) {
            moveAside(QStringLiteral("bad value under key %1").arg(it.key()));
            return;
        }
        values.insert(it.key(), *value);
    }
    m_values = std::move(values);
}

// The UTC time down to milliseconds gives each copy a name of its own; QFile::rename() refuses to
// replace an existing file.
void JsonFileDefaultsStore::moveAside(const QString &reason)
{
    const QString aside = m_filePath + QStringLiteral(".corrupt-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const bool moved = QFile::rename(m_filePath, aside);
    // Reported after a successful rename only, so takeMovedAsidePath() gives nothing when the file
    // stayed where it was.
    if (moved)
        reportMovedAside(aside);
    printLine(QStringLiteral("[Defaults] %1 is damaged (%2); %3, starting with empty defaults")
                  .arg(m_filePath, reason,
                       moved ? QStringLiteral("moved it to ") + aside : QStringLiteral("could not move it aside")));
}

// The tag keeps kinds apart that JSON would merge: the integer 5 becomes {"int": "5"} and the
// double 5.0 becomes {"double": 5}. Arrays and dictionaries tag each element in the same way.
QJsonValue JsonFileDefaultsStore::encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged("bool", value.toBool());
    case QMetaType::LongLong:
        // As text: a JSON number is a double and would round integers beyond 2^53.
        return tagged("int", QString::number(value.toLongLong()));
    case QMetaType::Double:
        return tagged("double", value.toDouble());
    case QMetaType::QString:
        return tagged("string", value.toString());
    case QMetaType::QByteArray:
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged("date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QVariantList: {
        QJsonArray items;
        for (const QVariant &item : value.toList())
            items.append(encode(item));
        return tagged("array", items);
    }
    case QMetaType::QVariantMap: {
        QJsonObject entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.insert(it.key(), encode(it.value()));
        return tagged("dict", entries);
    }
    // Int, float or QStringList get here when not yet normalized and match a case on the second
    // pass. A kind that normalized() returns unchanged must have a case above, or this call would
    // repeat without end; a new storable kind therefore needs one here and in decode().
    default:
        return encode(normalized(value));
    }
}

// Strict on purpose of loading: the tag and the JSON type of its value must both match, and
// nothing is returned otherwise, which makes load() give up the whole file.
std::optional<QVariant> JsonFileDefaultsStore::decode(const QJsonValue &taggedValue)
{
    const QJsonObject object = taggedValue.toObject();
    // A value that is not an object converts to an empty one and is refused here as well; the
    // begin() calls below rely on there being one member.
    if (object.size() != 1)
        return std::nullopt;
    const QString tag = object.begin().key();
    const QJsonValue v = object.begin().value();
    if (tag == QLatin1String("bool") && v.isBool())
        return QVariant(v.toBool());
    if (tag == QLatin1String("int") && v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant::fromValue<qint64>(n)) : std::nullopt;
    }
    if (tag == QLatin1String("double") && v.isDouble() && std::isfinite(v.toDouble()))
        return QVariant(v.toDouble());
    if (tag == QLatin1String("string") && v.isString())
        return QVariant(v.toString());
    if (tag == QLatin1String("data") && v.isString()) {
        // Without the abort option Qt skips invalid characters and would return altered bytes as
        // if they were sound.
        const auto bytes =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional<QVariant>(QVariant(*bytes)) : std::nullopt;
    }
    if (tag == QLatin1String("date") && v.isString()) {
        const QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        // The same check as before storing; it also catches text that did not parse, since an
        // invalid date is not writable.
        return isWritableDate(date) ? std::optional<QVariant>(QVariant(date)) : std::nullopt;
    }
    if (tag == QLatin1String("array") && v.isArray()) {
        QVariantList items;
        for (const QJsonValue &item : v.toArray()) {
            // A bad element at any depth fails each level above it, so no shortened array comes
            // back.
            const auto decoded = decode(item);
            if (!decoded)
                return std::nullopt;
            items.append(*decoded);
        }
        return QVariant(items);
    }
    if (tag == QLatin1String("dict") && v.isObject()) {
        QVariantMap entries;
        const QJsonObject obj = v.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const auto decoded = decode(it.value());
            if (!decoded)
                return std::nullopt;
            entries.insert(it.key(), *decoded);
        }
        return QVariant(entries);
    }
    // Reached by an unknown tag or by a known one whose value has the wrong JSON type, such as
    // {"int": 5} with a number instead of text.
    return std::nullopt;
}

}  // namespace parlendo
