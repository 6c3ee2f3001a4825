#pragma once

#include <QUrl>

namespace parlendo {

// The URL of one of the QML module ParlendoAi.Translator's files ("TranslatorPanelView.qml" is
// the view, with a required property `model`, a TranslatorViewModel); also makes sure the
// module's types are linked in and registered before the file loads.
QUrl translatorQml(const QString &fileName);

}  // namespace parlendo
