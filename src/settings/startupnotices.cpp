/*
 * Collects the problems found while opening the settings and the history into one list of
 * localised sentences. Taking a notice uses it up, so a second call does not repeat it.
 */
#include "startupnotices.h"

#include "historystore.h"
#include "localization.h"
#include "platform/defaults/defaultsstore.h"

namespace parlendo {

QString defaultsMovedAsideText(const QString &copyPath, AppSupportedLocale locale)
{
    // The path fills the placeholder in the localised sentence, so each translation has to keep
    // one.
    return localizedText(QStringLiteral("settings.notice.damaged_moved_aside"), locale).arg(copyPath);
}

QStringList takeStartupNotices(DefaultsStore &defaults, HistoryStore &history, AppSupportedLocale locale)
{
    QStringList notices;
    if (const std::optional<QString> copy = defaults.takeMovedAsidePath())
        notices << defaultsMovedAsideText(*copy, locale);
    // Asked whether or not the settings had a notice, so both can appear together.
    if (const std::optional<HistoryNotice> notice = history.takeNotice())
        notices << noticeText(*notice, locale);
    return notices;
}

}  // namespace parlendo
