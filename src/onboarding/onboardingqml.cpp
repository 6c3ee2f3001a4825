#include "onboarding/onboardingqml.h"

void qml_register_types_ParlendoAi_Onboarding();

namespace parlendo {

QUrl onboardingQml(const QString &fileName)
{
    // A static library's type registration is linked only when referenced.
    volatile auto registration = &qml_register_types_ParlendoAi_Onboarding;
    Q_UNUSED(registration);
    return QUrl(QStringLiteral("qrc:/ParlendoAi/Onboarding/") + fileName);
}

}  // namespace parlendo
