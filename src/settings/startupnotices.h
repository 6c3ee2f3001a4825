#pragma once

#include "interfacelanguage.h"

#include <QString>
#include <QStringList>

namespace parlendo {

class DefaultsStore;
class HistoryStore;

// The sentence telling that the settings file was damaged and where its copy was kept.
QString defaultsMovedAsideText(const QString &copyPath, AppSupportedLocale locale);

// What went wrong with the stored settings and history as the app started, in the interface
// locale: the settings file found damaged first, then the history store's notice. Each is told
// once; empty when both opened well or their notices were taken before.
QStringList takeStartupNotices(DefaultsStore &defaults, HistoryStore &history, AppSupportedLocale locale);

}  // namespace parlendo
