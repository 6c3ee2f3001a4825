/*
 * Presents a fixed set of roads as a list that is empty until the probe delivers a session and has
 * its full length from then on. The first session goes through take(), which inserts the rows, and
 * later ones through update(), which only refreshes them. Values are not cached: data() derives
 * them from the session, the locale and the clipboard, so a change in one of these must be
 * announced with dataChanged.
 */
#include "desktoproadsmodel.h"

#include "desktopsessiontexts.h"
#include "platform/clipboard/clipboard.h"

namespace parlendo {

DesktopRoadsModel::DesktopRoadsModel(const DesktopSessionProbe &probe, Clipboard &clipboard, QString program,
                                     QObject *parent)
    : QAbstractListModel(parent),
      m_clipboard(clipboard),
      m_program(std::move(program))
{
    // The probe may have finished before this model exists; waiting for its signal would then risk
    // leaving the list empty.
    if (probe.session())
        take(*probe.session());
    else
        connect(&probe, &DesktopSessionProbe::known, this, &DesktopRoadsModel::take);
    connect(&probe, &DesktopSessionProbe::roadsChanged, this, &DesktopRoadsModel::update);
    // A clipboard change can start or end the copied state of a row, so that role is refreshed for
    // all rows, and nothing else is.
    connect(&m_clipboard, &Clipboard::changed, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {CommandCopiedRole});
    });
}

void DesktopRoadsModel::update(const DesktopSession &session)
{
    // Before take() there are no rows, and the index range below would be invalid.
    if (!m_session)
        return;
    m_session = session;
    emit dataChanged(index(0), index(rowCount() - 1));
}

void DesktopRoadsModel::take(const DesktopSession &session)
{
    // A second delivery must not announce the same rows again.
    if (m_session)
        return;
    beginInsertRows({}, 0, int(kAllDesktopRoads.size()) - 1);
    // Setting the session is what makes rowCount() jump from 0 to the full size, so it belongs
    // between the begin and end calls.
    m_session = session;
    endInsertRows();
    emit knownChanged();
}

void DesktopRoadsModel::setLocale(const QString &locale)
{
    // An unknown locale value leaves the current one in place.
    const std::optional<AppSupportedLocale> parsed = appSupportedLocaleFromRawValue(locale);
    if (!parsed || *parsed == m_locale)
        return;
    m_locale = *parsed;
    emit localeChanged();
    // Only the roles computed with m_locale are listed.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {TitleRole, StatusRole, AdviceRole});
}

int DesktopRoadsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() || !m_session ? 0 : int(kAllDesktopRoads.size());
}

QVariant DesktopRoadsModel::data(const QModelIndex &index, int role) const
{
    // The row number indexes an array and the session is dereferenced below, so both are checked
    // here first.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_session)
        return {};
    const DesktopRoad road = kAllDesktopRoads[size_t(index.row())];
    switch (role) {
    case RoadRole:
        return rawValue(road);
    case TitleRole:
        return desktopRoadTitle(road, m_locale);
    case AvailableRole:
        return m_session->road(road).isAvailable();
    case ReasonRole:
        return m_session->road(road).reason;
    case StatusRole:
        return desktopRoadStatusText(*m_session, road, m_locale);
    case NotedRole:
        return desktopRoadHasNote(*m_session, road);
    case SymbolRole:
        return desktopRoadSymbol(road);
    case AdviceRole:
        return desktopRoadAdvice(*m_session, road, m_locale);
    case CommandRole:
        return desktopRoadCommand(*m_session, road, m_program);
    case CommandCopiedRole:
        return holdsCommand(road);
    default:
        return {};
    }
}

QHash<int, QByteArray> DesktopRoadsModel::roleNames() const
{
    return {{RoadRole, "road"},           {TitleRole, "title"},
            {AvailableRole, "available"}, {ReasonRole, "reason"},
            {StatusRole, "status"},       {NotedRole, "noted"},
            {SymbolRole, "symbol"},       {AdviceRole, "advice"},
            {CommandRole, "command"},     {CommandCopiedRole, "commandCopied"}};
}

void DesktopRoadsModel::copyCommand(const QString &road)
{
    if (!m_session)
        return;
    for (DesktopRoad candidate : kAllDesktopRoads) {
        // An unknown road, or one without a command, leaves the clipboard as it is. The copied
        // mark is not set here; it follows from Clipboard::changed.
        const QString command = desktopRoadCommand(*m_session, candidate, m_program);
        if (rawValue(candidate) == road && !command.isEmpty())
            m_clipboard.setText(command);
    }
}

// Only while the text is still ours: another application's copy of the same words is not ours
// to call copied.
bool DesktopRoadsModel::holdsCommand(DesktopRoad road) const
{
    // Dereferences the session unchecked; data() has tested it before calling.
    const QString command = desktopRoadCommand(*m_session, road, m_program);
    // Without the empty test, a road that has no command would count as copied whenever our own
    // clipboard text is empty.
    return !command.isEmpty() && m_clipboard.ownsContent() && m_clipboard.text() == command;
}

}  // namespace parlendo
