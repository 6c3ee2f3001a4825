#include "models/labqml.h"

void qml_register_types_ParlendoAi_Models();

namespace parlendo {

QUrl labQml(const QString &fileName)
{
    // A static library's type registration is linked only when referenced.
    volatile auto registration = &qml_register_types_ParlendoAi_Models;
    Q_UNUSED(registration);
    return QUrl(QStringLiteral("qrc:/ParlendoAi/Models/") + fileName);
}

}  // namespace parlendo
