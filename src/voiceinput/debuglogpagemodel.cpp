/*
 * Mirrors a log's lines in a list of its own and turns each change of the log into removals at the
 * front and insertions at the end. Views read the copy, so it changes only between the matching
 * begin and end calls. The count text is derived, and a change of either the count or the format
 * announces it.
 */
#include "voiceinput/debuglogpagemodel.h"

#include "core/log.h"
#include "platform/clipboard/clipboard.h"
#include "voiceinput/pageservices.h"

#include <algorithm>

namespace parlendo {

namespace {

// The fewest leading lines of `before` to drop so that `after` continues what is left (all of
// them when `after` starts afresh).
qsizetype droppedFromFront(const QStringList &before, const QStringList &after)
{
    for (qsizetype dropped = 0; dropped < before.size(); ++dropped) {
        // The size check keeps std::equal from reading past the end of `after`. For {a, b, c} and
        // {b, c, d}, dropping 0 fails on the size-3 comparison and dropping 1 matches {b, c}.
        const qsizetype kept = before.size() - dropped;
        if (kept <= after.size() && std::equal(before.cbegin() + dropped, before.cend(), after.cbegin()))
            return dropped;
    }
    return before.size();
}

}  // namespace

QString debugLogCountText(const QString &format, int count)
{
    QString text = format;
    // replace() works in place, hence the copy. "%d lines" with 3 gives "3 lines".
    return text.replace(QStringLiteral("%d"), QString::number(count));
}

DebugLogPageModel::DebugLogPageModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(this, &DebugLogPageModel::countChanged, this, &DebugLogPageModel::countTextChanged);
    connect(this, &DebugLogPageModel::countFormatChanged, this, &DebugLogPageModel::countTextChanged);
}

void DebugLogPageModel::setServices(PageServices *services)
{
    if (services == m_services)
        return;
    m_services = services;
    emit servicesChanged();
}

void DebugLogPageModel::setLog(SessionLog *log)
{
    if (log == m_log)
        return;
    // Without this the former log would go on triggering syncLines().
    if (m_log)
        m_log->disconnect(this);
    m_log = log;
    if (m_log)
        connect(m_log, &SessionLog::linesChanged, this, &DebugLogPageModel::syncLines);
    // The lines present when the page is made are its starting point, not a change to follow.
    beginResetModel();
    m_lines = m_log ? m_log->lines() : QStringList();
    endResetModel();
    emit logChanged();
    emit countChanged();
}

void DebugLogPageModel::setCountFormat(const QString &format)
{
    if (format == m_countFormat)
        return;
    m_countFormat = format;
    emit countFormatChanged();
}

QString DebugLogPageModel::countText() const { return debugLogCountText(m_countFormat, count()); }

void DebugLogPageModel::syncLines()
{
    const QStringList after = m_log ? m_log->lines() : QStringList();
    const qsizetype countBefore = m_lines.size();
    // Removal comes first, so that the row numbers of the insertion count from the shortened list.
    // Row ranges include their last row, hence the - 1.
    if (const qsizetype dropped = droppedFromFront(m_lines, after); dropped > 0) {
        beginRemoveRows({}, 0, int(dropped - 1));
        m_lines.remove(0, dropped);
        endRemoveRows();
    }
    // What is left is now the beginning of `after`, so taking over the whole list only adds rows
    // at the end. From {a, b, c} to {b, c, d}, row 0 is removed and row 2 inserted.
    if (after.size() > m_lines.size()) {
        beginInsertRows({}, int(m_lines.size()), int(after.size() - 1));
        m_lines = after;
        endInsertRows();
    }
    // When as many lines were added as dropped, the rows have changed but the count has not, and
    // neither signal below is sent.
    if (m_lines.size() == countBefore)
        return;
    emit countChanged();
    // An emptied log has no last row to show.
    if (!m_lines.isEmpty())
        emit followNewest();
}

int DebugLogPageModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant DebugLogPageModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != LineRole)
        return {};
    return m_lines.at(index.row());
}

QHash<int, QByteArray> DebugLogPageModel::roleNames() const { return {{LineRole, "line"}}; }

void DebugLogPageModel::copyAllLogs() { putOnClipboard(m_lines.join(QLatin1Char('\n'))); }

void DebugLogPageModel::clearPasteboard() { putOnClipboard(QString()); }

void DebugLogPageModel::putOnClipboard(const QString &text)
{
    // Without services, or after they are destroyed, both clipboard actions do nothing.
    if (m_services)
        m_services->services().clipboard.setText(text);
}

}  // namespace parlendo
