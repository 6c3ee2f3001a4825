#include "updates/qmlmodule.h"

void qml_register_types_ParlendoAi_Updates();

namespace parlendo {

QUrl updatesQml(const QString &fileName)
{
    // A static library's type registration is linked only when referenced.
    volatile auto registration = &qml_register_types_ParlendoAi_Updates;
    Q_UNUSED(registration);
    return QUrl(QStringLiteral("qrc:/ParlendoAi/Updates/") + fileName);
}

}  // namespace parlendo
