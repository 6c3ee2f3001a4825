#include "translator/translatorqml.h"

void qml_register_types_ParlendoAi_Translator();

namespace parlendo {

QUrl translatorQml(const QString &fileName)
{
    // A static library's type registration is linked only when referenced.
    volatile auto registration = &qml_register_types_ParlendoAi_Translator;
    Q_UNUSED(registration);
    return QUrl(QStringLiteral("qrc:/ParlendoAi/Translator/") + fileName);
}

}  // namespace parlendo
