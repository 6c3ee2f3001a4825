#include "historylistmodel.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "core/scheduler.h"
#include "platform/clipboard/clipboard.h"
#include "settings/historystore.h"

#include <QHash>
#include <QLocale>
#include <QSet>

namespace parlendo {

HistoryListModel::HistoryListModel(HistoryStore &store, Clipboard &clipboard, Scheduler &scheduler, QObject *parent)
    : QAbstractListModel(parent),
      m_store(store),
      m_clipboard(clipboard),
      m_scheduler(scheduler)
{
    connect(&m_store, &HistoryStore::changed, this, &HistoryListModel::reload);
    reload();
}

HistoryListModel::Row HistoryListModel::rowFor(const HistoryEntry &entry)
{
    return Row{entry, entry.text.normalized(QString::NormalizationForm_C),
               entry.timestamp.toLocalTime().date().toString(u"yyyy-MM-dd"), graphemeCount(entry.text)};
}

int HistoryListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.entry.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TextRole:
        return row.entry.text;
    case TimestampRole:
        return row.entry.timestamp;
    case DayRole:
        return row.day;
    case TimeTextRole:
        return historyRowTime(row.entry.timestamp.toLocalTime().time(), QLocale::system());
    case CharacterCountRole:
        return row.characters;
    case CopiedRole:
        return !m_copiedId.isEmpty() && row.entry.id.toString(QUuid::WithoutBraces) == m_copiedId;
    case SearchableTextRole:
        return row.searchable;
    }
    return {};
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{IdRole, "entryId"},   {TextRole, "text"},         {TimestampRole, "timestamp"},
            {DayRole, "day"},      {TimeTextRole, "timeText"}, {CharacterCountRole, "characterCount"},
            {CopiedRole, "copied"}};
}

QList<HistoryEntry> HistoryListModel::entries() const
{
    QList<HistoryEntry> list;
    list.reserve(m_rows.size());
    for (const Row &row : m_rows)
        list.append(row.entry);
    return list;
}

int HistoryListModel::rowOf(const QString &id) const
{
    const QUuid uuid(id);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).entry.id == uuid)
            return i;
    }
    return -1;
}

void HistoryListModel::reload()
{
    const Result<QList<HistoryEntry>> stored = m_store.entries();
    if (!stored) {
        printLine(QStringLiteral("[ParlendoAi][History] list not refreshed: ") + stored.error().logText());
        return;
    }
    const QList<HistoryEntry> &wanted = stored.value();
    const int before = count();

    QSet<QUuid> kept;
    for (const HistoryEntry &entry : wanted)
        kept.insert(entry.id);
    // Removals first, bottom up, in runs of neighbouring rows.
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        if (kept.contains(m_rows.at(end).entry.id)) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !kept.contains(m_rows.at(start - 1).entry.id))
            --start;
        beginRemoveRows({}, start, end);
        m_rows.remove(start, end - start + 1);
        endRemoveRows();
        end = start - 1;
    }
    // Then walk the wanted order: insert what is new, move what sits elsewhere (equal timestamps
    // may come back in another order).
    for (int i = 0; i < wanted.size(); ++i) {
        const HistoryEntry &entry = wanted.at(i);
        if (i < m_rows.size() && m_rows.at(i).entry.id == entry.id)
            continue;
        const int from = rowOf(entry.id.toString());
        if (from < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, rowFor(entry));
            endInsertRows();
        } else {
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
        }
    }
    if (count() != before)
        emit countChanged();
}

void HistoryListModel::copyEntry(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_clipboard.setText(m_rows.at(row).entry.text);
    const QString copied = m_rows.at(row).entry.id.toString(QUuid::WithoutBraces);
    setCopiedId(copied);
    // Each copy ends only its own mark: a later copy of another entry keeps its full 1.5 s, and
    // copying the same entry again does not prolong the first one's.
    m_scheduler.postAfter(kCopiedFeedback, m_guard.guarded([this, copied] {
        if (m_copiedId == copied)
            setCopiedId({});
    }));
}

void HistoryListModel::setCopiedId(const QString &id)
{
    if (m_copiedId == id)
        return;
    const int oldRow = m_copiedId.isEmpty() ? -1 : rowOf(m_copiedId);
    m_copiedId = id;
    for (int row : {oldRow, id.isEmpty() ? -1 : rowOf(id)}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {CopiedRole});
    }
    emit copiedIdChanged();
}

void HistoryListModel::deleteEntry(const QString &id)
{
    const Result<void> removed = m_store.remove(QUuid(id));
    if (!removed)
        printLine(QStringLiteral("[ParlendoAi][History] delete failed: ") + removed.error().logText());
}

QString historyRowTime(const QTime &time, const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("ss"))) {
        const qsizetype minutes = format.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QLatin1String(":ss"));
    }
    return locale.toString(time, format);
}

}  // namespace parlendo
