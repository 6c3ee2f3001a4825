#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace parlendo {

// One recognised text kept in the user's history, with the moment it was recorded. Entries are
// identified by `id`; two entries with equal text and time are still two entries.
struct HistoryEntry {
    QUuid id;
    QString text;
    QDateTime timestamp;

    // A new entry, not yet stored, with a fresh random id. The caller chooses the time (now for a
    // new dictation, the old record's own time for imported history).
    static HistoryEntry make(const QString &text, const QDateTime &timestamp)
    {
        return HistoryEntry{QUuid::createUuid(), text, timestamp};
    }
};

}  // namespace parlendo
