#pragma once

#include <QUrl>

namespace parlendo {

// The URL of one of this module's QML files; also makes sure the module's types are linked in
// and registered before the file loads.
QUrl indicatorQml(const QString &fileName);

}  // namespace parlendo
