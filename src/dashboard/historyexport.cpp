/*
 * Turns history entries into a text file in three steps: copy text and time, format the copies as
 * UTF-8 bytes, then save the bytes and report a failure as an Error.
 */
#include "historyexport.h"

#include "settings/localization.h"

#include <QSaveFile>

namespace parlendo {

HistoryExportSnapshot historyExportSnapshot(const QList<HistoryEntry> &entries)
{
    HistoryExportSnapshot snapshot;
    snapshot.reserve(entries.size());
    for (const HistoryEntry &entry : entries)
        snapshot.append({entry.text, entry.timestamp});
    return snapshot;
}

QByteArray historyExportBytes(const HistoryExportSnapshot &snapshot)
{
    QStringList records;
    records.reserve(snapshot.size());
    for (const HistoryExportRecord &record : snapshot) {
        // QDateTime::toString with a format is locale-free: Gregorian, ASCII digits.
        records.append(QLatin1Char('[') + record.timestamp.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss")
                       + QLatin1String("] ") + record.text);
    }
    return records.join(QLatin1String("\n\n")).toUtf8();
}

Result<void> writeHistoryExport(const QString &path, const HistoryExportSnapshot &snapshot, AppSupportedLocale locale)
{
    const QByteArray bytes = historyExportBytes(snapshot);
    QSaveFile file(path);
    // The chain stops at the first failure, and without commit() QSaveFile leaves the destination
    // untouched. A short write counts as a failure too.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (written)
        return {};
    const QString detail = file.errorString();
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2"
    // stays as it is.
    return Error::make(QStringLiteral("history.export"), QStringLiteral("%1: %2").arg(path, detail),
                       localizedText(QStringLiteral("history.export_failed_message"), locale).arg(detail));
}

}  // namespace parlendo
