#include "indicators/qmlcontent.h"

void qml_register_types_ParlendoAi_Indicators();

namespace parlendo {

QUrl indicatorQml(const QString &fileName)
{
    // A static library's type registration is linked only when referenced; the reference makes
    // its static registration run, as Qt's generated plugins do.
    volatile auto registration = &qml_register_types_ParlendoAi_Indicators;
    Q_UNUSED(registration);
    return QUrl(QStringLiteral("qrc:/ParlendoAi/Indicators/") + fileName);
}

}  // namespace parlendo
