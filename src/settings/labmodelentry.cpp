/*
 * Turns lab entries into file paths, checks what is on disk for them, and moves the two entry
 * lists between memory and the defaults store as JSON. The path getters build a file name from the
 * id and pass it to pathInside, which refuses a name that would leave its folder; isDownloaded and
 * sizeBytes start from those getters and treat a refusal as absence. Loading decodes element by
 * element and sets the raw value aside before it returns if something was unreadable.
 */
#include "labmodelentry.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/scheduler.h"
#include "platform/defaults/defaultsstore.h"
#include "settings/referencetime.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parlendo {

namespace {

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][Lab] ") + line); }

// Every path getter comes through here, so even a query such as isDownloaded creates the folder.
QString modelsFolder(const char *name)
{
    const QString folder = AppPaths::dataDir() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(folder);  // a failure shows when the model file is written
    return folder;
}

// The file name must stay a plain name inside the folder: no separator, no NUL, not "." or
// "..", and short enough for the file system (255 bytes).
Result<QString> pathInside(const QString &folder, const QString &fileName)
{
    // The limit counts UTF-8 bytes, not characters. With "lab-" and ".gguf" taking 9 bytes, 246
    // are left for the id, which is 82 Chinese characters of three bytes.
    const bool plain = !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
                       && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(0))
                       && fileName.toUtf8().size() <= 255;
    const QString path = folder + QLatin1Char('/') + fileName;
    // The second test compares the parent of the cleaned path with the cleaned folder. That parent
    // is absolute, so the folder must be absolute too, or its names would be refused.
    if (!plain || QFileInfo(QDir::cleanPath(path)).absolutePath() != QDir::cleanPath(folder)) {
        return Error::make(QStringLiteral("lab.unsafe_id"), QStringLiteral("refused file name %1").arg(fileName),
                           QStringLiteral("模型名称不能用作文件名"));
    }
    return path;
}

// An absent format compares unequal to mlx, so such a correction entry is handled as GGUF. A
// Whisper entry is never MLX, whatever its format holds.
bool isMlx(const LabModelEntry &entry)
{
    return entry.type == LabModelType::correction && entry.correctionFormat == LabCorrectionFormat::mlx;
}

// None means there is no such directory, while a folder without files gives 0; sizeBytes reports
// both as none.
std::optional<qint64> folderSize(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    qint64 total = 0;
    QDirIterator items(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (items.hasNext()) {
        items.next();
        total += items.fileInfo().size();
    }
    return total;
}

QJsonObject toJson(const LabModelEntry &entry)
{
    QJsonObject object{
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("name"), entry.name},
        {QStringLiteral("type"), rawValue(entry.type)},
        {QStringLiteral("addedAt"), secondsSinceReferenceDate(entry.addedAt)},
    };
    // fromJson reads a missing key back as no format, so an entry without one survives the round
    // trip.
    if (entry.correctionFormat)
        object.insert(QStringLiteral("correctionFormat"), rawValue(*entry.correctionFormat));
    return object;
}

Result<LabModelEntry> fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue addedAt = object.value(QStringLiteral("addedAt"));
    const auto type = labModelTypeFromRawValue(object.value(QStringLiteral("type")).toString());
    const QJsonValue format = object.value(QStringLiteral("correctionFormat"));

    // The lookups above may run on a non-object, since toObject then gives an empty object; this
    // test rejects it. The content of the id is not judged here: "../x" loads and is refused when
    // a path is built from it.
    if (!value.isObject() || !id.isString() || !name.isString() || !addedAt.isDouble() || !type)
        return Error::make(QStringLiteral("lab.element"), QStringLiteral("missing or mistyped field"));
    const std::optional<QDateTime> added = dateFromReferenceSeconds(addedAt.toDouble());
    if (!added)
        return Error::make(QStringLiteral("lab.element"), QStringLiteral("addedAt out of range"));
    LabModelEntry entry{id.toString(), name.toString(), *type, *added, std::nullopt};
    // A JSON null counts as a missing key. Any other value must be a known string, so the number 5
    // is an error and not taken as "no format".
    if (!format.isUndefined() && !format.isNull()) {
        const auto parsed = labCorrectionFormatFromRawValue(format.toString());
        if (!format.isString() || !parsed)
            return Error::make(QStringLiteral("lab.element"), QStringLiteral("unknown correctionFormat"));
        entry.correctionFormat = parsed;
    }
    return entry;
}

void keepAside(DefaultsStore &store, const QString &key, const QVariant &value, const QStringList &problems)
{
    const QString prefix = key + QStringLiteral(".unreadable-");
    // A load leaves the unreadable value in place, so the next load meets it again. Comparing with
    // the copies already kept stops a new one from being written each time.
    for (const QString &existing : store.keys()) {
        if (existing.startsWith(prefix) && store.object(existing) == value)
            return;  // already kept by an earlier load
    }
    const QString aside = prefix + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    store.setObject(aside, value);
    log(QStringLiteral("unreadable entries under %1 (%2); the stored value is kept under %3")
            .arg(key, problems.join(QStringLiteral("; ")), aside));
}

QList<LabModelEntry> load(DefaultsStore &store, const QString &key)
{
    const QVariant stored = store.object(key);
    // A key that was never set is an ordinary empty list, so nothing is set aside or logged.
    if (!stored.isValid())
        return {};
    const std::optional<QByteArray> data = store.data(key);
    DecodedLabModels decoded =
        data ? decodeLabModels(*data) : DecodedLabModels{{}, {QStringLiteral("the stored value is not data")}};
    // The raw variant is handed on, not the decoded bytes, so a value of the wrong kind is
    // preserved as well.
    if (!decoded.problems.isEmpty())
        keepAside(store, key, stored, decoded.problems);
    return decoded.entries;
}

}  // namespace

Result<QString> LabModelEntry::whisperFilePath() const
{
    return pathInside(modelsFolder("models"), QStringLiteral("ggml-lab-") + id + QStringLiteral(".bin"));
}

Result<QString> LabModelEntry::ggufFilePath() const
{
    return pathInside(modelsFolder("correction-models"), QStringLiteral("lab-") + id + QStringLiteral(".gguf"));
}

Result<QString> LabModelEntry::mlxDirectoryPath() const
{
    return pathInside(modelsFolder("correction-models"), QStringLiteral("mlx-lab-") + id);
}

bool LabModelEntry::isDownloaded() const
{
    if (isMlx(*this)) {
        const auto folder = mlxDirectoryPath();
        // The leading test keeps value() from being called on a refused path. A folder that lacks
        // config.json counts as not downloaded, even when other files are in it.
        return folder && QFileInfo(folder.value() + QStringLiteral("/config.json")).isFile();
    }
    const auto file = type == LabModelType::whisper ? whisperFilePath() : ggufFilePath();
    return file && QFileInfo::exists(file.value());
}

std::optional<qint64> LabModelEntry::sizeBytes() const
{
    if (isMlx(*this)) {
        const auto folder = mlxDirectoryPath();
        const std::optional<qint64> total = folder ? folderSize(folder.value()) : std::nullopt;
        if (!total || *total == 0)
            return std::nullopt;
        return total;
    }
    const auto file = type == LabModelType::whisper ? whisperFilePath() : ggufFilePath();
    if (!file)
        return std::nullopt;
    const QFileInfo info(file.value());
    if (!info.exists())
        return std::nullopt;
    // An empty model file gives 0 here, unlike an empty MLX folder, which gives none.
    return info.size();
}

QList<LabModelEntry> loadLabWhisperModels(DefaultsStore &store)
{
    return load(store, QLatin1String(kLabWhisperModelsKey));
}

QList<LabModelEntry> loadLabCorrectionModels(DefaultsStore &store)
{
    return load(store, QLatin1String(kLabCorrectionModelsKey));
}

// Writes just the entries it is given, so elements skipped by the load vanish from this key and
// remain only in the copy set aside.
void saveLabWhisperModels(DefaultsStore &store, const QList<LabModelEntry> &entries)
{
    store.setObject(QLatin1String(kLabWhisperModelsKey), encodeLabModels(entries));
}

void saveLabCorrectionModels(DefaultsStore &store, const QList<LabModelEntry> &entries)
{
    store.setObject(QLatin1String(kLabCorrectionModelsKey), encodeLabModels(entries));
}

QByteArray encodeLabModels(const QList<LabModelEntry> &entries)
{
    QJsonArray array;
    for (const LabModelEntry &entry : entries)
        array.append(toJson(entry));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

DecodedLabModels decodeLabModels(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isArray()) {
        const QString why =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an array");
        return {{}, {QStringLiteral("not a JSON list: %1").arg(why)}};
    }
    DecodedLabModels decoded;
    const QJsonArray array = document.array();
    // Elements fail one by one: [good, 5, good] gives two entries in their order and the problem
    // "element 1: missing or mistyped field", the index counting from 0.
    for (qsizetype i = 0; i < array.size(); ++i) {
        Result<LabModelEntry> entry = fromJson(array.at(i));
        if (entry)
            decoded.entries.append(std::move(entry).value());
        else
            decoded.problems.append(QStringLiteral("element %1: %2").arg(i).arg(entry.error().detail));
    }
    return decoded;
}

}  // namespace parlendo
