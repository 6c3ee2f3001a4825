#pragma once

#include "core/lifetimeguard.h"
#include "settings/historyentry.h"

#include <QAbstractListModel>
#include <QList>

#include <chrono>

namespace parlendo {

class Clipboard;
class HistoryStore;
class Scheduler;

// Every entry of the history store, newest first, kept live: when the store changes the model
// inserts, removes and moves rows one by one (a reset would scroll a list back to the top). The
// history page and the dashboard read it through their own proxies. The entry copied last is
// marked for 1.5 s, timed on the scheduler. References must outlive the model. GUI thread only.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString copiedId READ copiedId NOTIFY copiedIdChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,  // "entryId": the entry's id as text
        TextRole,                   // "text"
        TimestampRole,              // "timestamp": QDateTime
        DayRole,                    // "day": the local calendar day, "yyyy-MM-dd"
        TimeTextRole,               // "timeText": the time of day in the system locale, with seconds
        CharacterCountRole,         // "characterCount": user-perceived characters
        CopiedRole,                 // "copied": copied within the last 1.5 s
        SearchableTextRole,         // the text in NFC, for the search
    };
    static constexpr std::chrono::milliseconds kCopiedFeedback{1500};

    HistoryListModel(HistoryStore &store, Clipboard &clipboard, Scheduler &scheduler, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    QString copiedId() const { return m_copiedId; }
    // The entries as shown now, newest first.
    QList<HistoryEntry> entries() const;

    // Puts the entry's text on the clipboard and marks it copied until 1.5 s after this copy,
    // unless another copy took the mark meanwhile.
    Q_INVOKABLE void copyEntry(const QString &id);
    Q_INVOKABLE void deleteEntry(const QString &id);

    // Brings the rows in line with the store (also run on the store's change signal).
    void reload();

signals:
    void countChanged();
    void copiedIdChanged();

private:
    struct Row {
        HistoryEntry entry;
        QString searchable;
        QString day;
        qint64 characters = 0;
    };
    static Row rowFor(const HistoryEntry &entry);
    int rowOf(const QString &id) const;
    void setCopiedId(const QString &id);

    HistoryStore &m_store;
    Clipboard &m_clipboard;
    Scheduler &m_scheduler;
    QList<Row> m_rows;
    QString m_copiedId;
    LifetimeGuard m_guard;
};

// The time of day as the system locale writes a short time, with seconds after the minutes.
QString historyRowTime(const QTime &time, const QLocale &locale);

}  // namespace parlendo
