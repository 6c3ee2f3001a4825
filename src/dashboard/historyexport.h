#pragma once

#include "core/result.h"
#include "settings/historyentry.h"
#include "settings/interfacelanguage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace parlendo {

// The history as it stood when export was pressed: text and time of every entry, newest first.
// Changes to the store afterwards do not reach it.
struct HistoryExportRecord {
    QString text;
    QDateTime timestamp;
};
using HistoryExportSnapshot = QList<HistoryExportRecord>;

HistoryExportSnapshot historyExportSnapshot(const QList<HistoryEntry> &entries);

// The export file: per record "[yyyy-MM-dd HH:mm:ss] " (local time) and the text as stored,
// records joined by two line feeds, nothing before or after; UTF-8 without a byte-order mark.
QByteArray historyExportBytes(const HistoryExportSnapshot &snapshot);

// Writes the export in one step (QSaveFile): the destination holds its previous contents or the
// whole export, never a part. The error's message is the alert text in `locale`.
Result<void> writeHistoryExport(const QString &path, const HistoryExportSnapshot &snapshot, AppSupportedLocale locale);

}  // namespace parlendo
