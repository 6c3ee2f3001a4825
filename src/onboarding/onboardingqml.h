#pragma once

#include <QUrl>

namespace parlendo {

// The URL of one of the QML module ParlendoAi.Onboarding's files: "OnboardingView.qml" (required
// property `model`, an OnboardingModel), "PrivacyCommitmentView.qml" and
// "OpenSourceLicensesView.qml" (signal dismissRequested). Also makes sure the module's types are
// linked in and registered before a file loads. The engine needs "qrc:/" among its import paths.
QUrl onboardingQml(const QString &fileName);

}  // namespace parlendo
