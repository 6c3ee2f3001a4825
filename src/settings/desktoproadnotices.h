#pragma once

#include "platform/desktopsession/desktopsession.h"

#include <QSortFilterProxyModel>

#include <optional>

namespace parlendo {

class DesktopRoadsModel;

// The roads a status view lists, out of the shared roads model with its roles: those that do not
// work in this session and, when asked, those that work with something to know about; all roads
// or one. An X11 session where every road works lists none. The roads model must outlive it. GUI
// thread only.
class DesktopRoadNotices final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    struct Selection {
        bool withNotes = false;
        std::optional<DesktopRoad> only;
    };

    DesktopRoadNotices(DesktopRoadsModel &roads, Selection selection, QObject *parent = nullptr);

    // The roads model's copyCommand(), for the views that see only the notices.
    Q_INVOKABLE void copyCommand(const QString &road);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DesktopRoadsModel &m_roads;
    Selection m_selection;
};

}  // namespace parlendo
