#pragma once

#include "app/qmlservices.h"
#include "onboarding/onboardingqml.h"
#include "settings/themecolors.h"

#include <QQmlEngine>

namespace parlendo::test {

// A QML engine for the update views with the app's services (theme, icons, texts) over the test's
// settings and localizer, as the shell hands them to its engine. Both must outlive it.
struct UpdateViewsEngine {
    UpdateViewsEngine(ASRSettings &settings, Localizer &localizer) : colors(settings)
    {
        onboardingQml(QString());  // the what's-new sheet's continue is onboarding's accent button
        engine.addImportPath(QStringLiteral("qrc:/"));
        provideToQml(engine, {&settings, &localizer, &colors});
    }

    ThemeColors colors;
    QQmlEngine engine;
};

}  // namespace parlendo::test
