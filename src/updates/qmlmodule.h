#pragma once

#include <QString>
#include <QUrl>

namespace parlendo {

// The address of a view of the module ParlendoAi.Updates ("UpdateSheet.qml",
// "ForceUpdateOverlay.qml", "WhatsNewSheet.qml"); makes sure the module's types are registered.
QUrl updatesQml(const QString &fileName);

}  // namespace parlendo
