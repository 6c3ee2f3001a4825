/*
 * Picks the release to show once, in the constructor, and serves it from then on as fixed rows, so
 * acknowledging it does not empty a sheet that is still open. Rows hold text keys, and each read
 * looks the text up in the localizer's current locale. A locale change therefore needs only
 * signals, after which views read again.
 */
#include "updates/whatsnewmodel.h"

#include "platform/defaults/defaultsstore.h"
#include "settings/localization.h"
#include "settings/localizer.h"

namespace parlendo {

WhatsNewModel::WhatsNewModel(DefaultsStore &defaults, Localizer &localizer, QObject *parent)
    : QAbstractListModel(parent),
      m_defaults(defaults),
      m_localizer(localizer),
      m_release(WhatsNewRelease::releaseToShow(defaults))
{
    connect(&localizer, &Localizer::localeChanged, this, &WhatsNewModel::onLocaleChanged);
}

int WhatsNewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_release ? 0 : int(m_release->features.size());
}

QVariant WhatsNewModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also refuses rows past the end, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_release)
        return {};
    const WhatsNewFeature &feature = m_release->features.at(index.row());
    switch (role) {
    case IconRole:
        return feature.icon;
    case IconColorRole:
        return feature.iconColor;
    case TitleRole:
        return localizedText(feature.titleKey, m_localizer.supportedLocale());
    case DescriptionRole:
        return localizedText(feature.descKey, m_localizer.supportedLocale());
    default:
        return {};
    }
}

QHash<int, QByteArray> WhatsNewModel::roleNames() const
{
    return {{IconRole, "icon"}, {IconColorRole, "iconColor"}, {TitleRole, "title"}, {DescriptionRole, "description"}};
}

QString WhatsNewModel::title() const
{
    return localizedText(QString::fromLatin1(textKey("whatsnew.title")), m_localizer.supportedLocale());
}

QString WhatsNewModel::versionLine() const { return m_release ? QStringLiteral("v") + m_release->version : QString(); }

QString WhatsNewModel::continueText() const
{
    return localizedText(QString::fromLatin1(textKey("whatsnew.continue")), m_localizer.supportedLocale());
}

void WhatsNewModel::markShownAndDismiss()
{
    // The version is stored before the signal, so whoever closes the sheet already finds the
    // release acknowledged.
    WhatsNewRelease::markShown(m_defaults);
    emit dismissRequested();
}

void WhatsNewModel::onLocaleChanged()
{
    // Icons and colours do not depend on the language, so only the two text roles are announced.
    // Without rows there is no valid index range to name.
    emit textsChanged();
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {TitleRole, DescriptionRole});
}

}  // namespace parlendo
