/*
 * Narrows the shared roads model to the rows worth a notice and forwards copy requests to it, so a
 * view needs only this proxy.
 */
#include "desktoproadnotices.h"

#include "desktoproadsmodel.h"

namespace parlendo {

DesktopRoadNotices::DesktopRoadNotices(DesktopRoadsModel &roads, Selection selection, QObject *parent)
    : QSortFilterProxyModel(parent),
      m_roads(roads),
      m_selection(selection)
{
    setSourceModel(&roads);
}

bool DesktopRoadNotices::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    // Tested first, so a chosen road also hides other roads that are unavailable.
    if (m_selection.only && row.data(DesktopRoadsModel::RoadRole).toString() != rawValue(*m_selection.only))
        return false;
    // Unavailable roads pass whatever withNotes says; that flag matters only for working ones.
    if (!row.data(DesktopRoadsModel::AvailableRole).toBool())
        return true;
    return m_selection.withNotes && row.data(DesktopRoadsModel::NotedRole).toBool();
}

void DesktopRoadNotices::copyCommand(const QString &road) { m_roads.copyCommand(road); }

}  // namespace parlendo
