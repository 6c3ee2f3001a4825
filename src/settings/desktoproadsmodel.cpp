#include "desktoproadsmodel.h"

#include "desktopsessiontexts.h"

namespace parlendo {

DesktopRoadsModel::DesktopRoadsModel(const DesktopSessionProbe &probe, QObject *parent) : QAbstractListModel(parent)
{
    if (probe.session())
        take(*probe.session());
    else
        connect(&probe, &DesktopSessionProbe::known, this, &DesktopRoadsModel::take);
    connect(&probe, &DesktopSessionProbe::roadsChanged, this, &DesktopRoadsModel::update);
}

void DesktopRoadsModel::update(const DesktopSession &session)
{
    if (!m_session)
        return;
    m_session = session;
    emit dataChanged(index(0), index(rowCount() - 1));
}

void DesktopRoadsModel::take(const DesktopSession &session)
{
    if (m_session)
        return;
    beginInsertRows({}, 0, int(kAllDesktopRoads.size()) - 1);
    m_session = session;
    endInsertRows();
    emit knownChanged();
}

void DesktopRoadsModel::setLocale(const QString &locale)
{
    const std::optional<AppSupportedLocale> parsed = appSupportedLocaleFromRawValue(locale);
    if (!parsed || *parsed == m_locale)
        return;
    m_locale = *parsed;
    emit localeChanged();
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {TitleRole, StatusRole});
}

int DesktopRoadsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_session ? 0 : int(kAllDesktopRoads.size());
}

QVariant DesktopRoadsModel::data(const QModelIndex &index, int role) const
{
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
    default:
        return {};
    }
}

QHash<int, QByteArray> DesktopRoadsModel::roleNames() const
{
    return {{RoadRole, "road"},     {TitleRole, "title"}, {AvailableRole, "available"}, {ReasonRole, "reason"},
            {StatusRole, "status"}, {NotedRole, "noted"}, {SymbolRole, "symbol"}};
}

}  // namespace parlendo
