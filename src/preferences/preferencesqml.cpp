#include "preferences/preferencesqml.h"

#include "onboarding/onboardingqml.h"

void qml_register_types_ParlendoAi_Preferences();

namespace parlendo {

QUrl preferencesQml(const QString &fileName)
{
    // A static library's type registration is linked only when referenced; the settings page shows
    // the onboarding's notices view.
    volatile auto registration = &qml_register_types_ParlendoAi_Preferences;
    Q_UNUSED(registration);
    onboardingQml(QStringLiteral("OpenSourceLicensesView.qml"));
    return QUrl(QStringLiteral("qrc:/ParlendoAi/Preferences/") + fileName);
}

}  // namespace parlendo
