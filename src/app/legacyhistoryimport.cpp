/*
 * Moves the history kept as JSON in the defaults into the history store. The value is decoded as a
 * whole, compared with what the store holds, and the difference is written before the old key is
 * removed. Each step that fails logs its error and returns early, which leaves the key for another
 * run.
 */
#include "app/legacyhistoryimport.h"

#include "core/log.h"
#include "platform/defaults/defaultsstore.h"
#include "settings/historystore.h"
#include "settings/referencetime.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parlendo {

namespace {

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][History] ") + line); }

Error malformed(const QString &detail) { return Error::make(QStringLiteral("history.legacy_malformed"), detail); }

Result<HistoryEntry> decodeRecord(const QJsonValue &value, qsizetype index)
{
    // The index counts from 0 and goes into each error, so the log points at the record that
    // stopped the import.
    const QString where = QStringLiteral("record %1: ").arg(index);
    if (!value.isObject())
        return malformed(where + QStringLiteral("not an object"));
    const QJsonObject record = value.toObject();
    const QJsonValue id = record.value(QStringLiteral("id"));
    const QJsonValue text = record.value(QStringLiteral("text"));
    const QJsonValue timestamp = record.value(QStringLiteral("timestamp"));
    // QUuid gives a null id for text it cannot parse. The id is only checked: the entry is made
    // from text and time alone.
    if (!id.isString() || QUuid(id.toString()).isNull())
        return malformed(where + QStringLiteral("\"id\" is not a UUID"));
    if (!text.isString())
        return malformed(where + QStringLiteral("\"text\" is not a string"));
    if (!timestamp.isDouble())
        return malformed(where + QStringLiteral("\"timestamp\" is not a number"));
    const std::optional<QDateTime> when = dateFromReferenceSeconds(timestamp.toDouble());
    if (!when)
        return malformed(where + QStringLiteral("\"timestamp\" is out of range"));
    return HistoryEntry::make(text.toString(), *when);
}

using EntryKey = QPair<QString, qint64>;

// The id is left out because decoding gives a record a fresh one each time, so it could never
// match a stored entry.
EntryKey keyOf(const HistoryEntry &entry) { return {entry.text, entry.timestamp.toMSecsSinceEpoch()}; }

// The records without a counterpart in the store; each stored entry answers for one record.
QList<HistoryEntry> notYetStored(const QList<HistoryEntry> &records, const QList<HistoryEntry> &stored)
{
    // Counts instead of a set, so equal records are not merged: with two equal records and one
    // stored entry, the first record uses up the count of 1 and the second is reported missing.
    QHash<EntryKey, int> unmatched;
    for (const HistoryEntry &entry : stored)
        ++unmatched[keyOf(entry)];
    QList<HistoryEntry> missing;
    for (const HistoryEntry &record : records) {
        // A key the store does not have is added here with count 0, so its record counts as
        // missing.
        int &count = unmatched[keyOf(record)];
        if (count > 0)
            --count;
        else
            missing.append(record);
    }
    return missing;
}

}  // namespace

Result<QList<HistoryEntry>> decodeLegacyHistory(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return malformed(parseError.errorString());
    if (!document.isArray())
        return malformed(QStringLiteral("not a JSON array"));
    const QJsonArray array = document.array();
    QList<HistoryEntry> entries;
    entries.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        Result<HistoryEntry> entry = decodeRecord(array.at(i), i);
        // One bad record rejects the whole value; a partial list would let the import remove the
        // key and lose the rest.
        if (!entry)
            return entry.error();
        entries.append(entry.value());
    }
    return entries;
}

void importLegacyHistory(DefaultsStore &defaults, HistoryStore &store)
{
    const QString key = QLatin1String(kLegacyHistoryKey);
    const std::optional<QByteArray> data = defaults.data(key);
    // The usual way out: once an import has succeeded there is no value left.
    if (!data)
        return;
    const Result<QList<HistoryEntry>> records = decodeLegacyHistory(*data);
    if (!records) {
        log(QStringLiteral("old history unreadable, kept for later: ") + records.error().logText());
        return;
    }
    // Without the stored entries, records already imported could not be told from new ones, so
    // nothing is written when this read fails.
    const Result<QList<HistoryEntry>> stored = store.entries();
    if (!stored) {
        log(QStringLiteral("old history not imported, kept for later: ") + stored.error().logText());
        return;
    }
    const QList<HistoryEntry> missing = notYetStored(records.value(), stored.value());
    // The list may be empty, as after a run that ended between writing and removing; the key is
    // then still removed below.
    const Result<void> written = store.insertAll(missing);
    if (!written) {
        log(QStringLiteral("old history not imported, kept for later: ") + written.error().logText());
        return;
    }
    defaults.removeObject(key);
    log(QStringLiteral("old history imported: %1 of %2 records were new")
            .arg(missing.size())
            .arg(records.value().size()));
}

}  // namespace parlendo
