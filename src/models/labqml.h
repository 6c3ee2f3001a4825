#pragma once

#include <QUrl>

namespace parlendo {

// The address of one of the lab's views in the QML module ParlendoAi.Models ("LabPage.qml").
QUrl labQml(const QString &fileName);

}  // namespace parlendo
