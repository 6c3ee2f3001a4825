#pragma once

#include <QUrl>

namespace parlendo {

// The URL of one of the QML module ParlendoAi.Preferences's files, such as "SettingsPage.qml"
// (required property `view`, a SettingsView). Also makes sure the module's types, and those of the
// modules its pages use, are linked in and registered before a file loads.
QUrl preferencesQml(const QString &fileName);

}  // namespace parlendo
