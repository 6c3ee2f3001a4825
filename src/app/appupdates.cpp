/*
 * Joins the update checker to what the shell and QML see of it. The checker holds the update's
 * state: reads go straight to it, and its signals are passed on under the base classes' names.
 * Both view models share that one checker, so the sheet and the overlay follow the same update;
 * the what's-new parts work on the stored defaults instead.
 */
#include "app/appupdates.h"

#include "onboarding/onboardingqml.h"
#include "updates/qmlmodule.h"
#include "updates/updateviewmodel.h"
#include "updates/whatsnewmodel.h"
#include "updates/whatsnewrelease.h"

namespace parlendo {

bool DefaultsWhatsNewReleases::hasReleaseToShow() const { return WhatsNewRelease::hasReleaseToShow(m_defaults); }

void DefaultsWhatsNewReleases::markShown() { WhatsNewRelease::markShown(m_defaults); }

// Pairs the phases by name, since the two enums are separate types whose order need not match; a
// value outside the enumerators gives idle.
UpdatePhase offerPhase(AppUpdatePhase::Kind kind)
{
    switch (kind) {
    case AppUpdatePhase::Kind::downloading:
        return UpdatePhase::downloading;
    case AppUpdatePhase::Kind::downloaded:
        return UpdatePhase::downloaded;
    case AppUpdatePhase::Kind::failed:
        return UpdatePhase::failed;
    case AppUpdatePhase::Kind::idle:
        return UpdatePhase::idle;
    case AppUpdatePhase::Kind::installing:
        return UpdatePhase::installing;
    }
    return UpdatePhase::idle;
}

// Members are made in the order the header declares them: the network before the checker that uses
// it, the checker before the view models that refer to it. They are destroyed in reverse, so none
// of these outlives what it uses.
AppUpdates::AppUpdates(Services services, AppUpdateChecker::Options options, QObject *parent)
    : UpdateChecker(parent),
      m_checker(
          std::make_unique<AppUpdateChecker>(m_network, services.scheduler, services.settings, std::move(options))),
      m_whatsNew(services.defaults),
      m_sheet(std::make_unique<UpdateViewModel>(*m_checker, services.localizer, UpdateViewModel::Style::sheet)),
      m_overlay(std::make_unique<UpdateViewModel>(*m_checker, services.localizer, UpdateViewModel::Style::overlay)),
      m_whatsNewModel(std::make_unique<WhatsNewModel>(services.defaults, services.localizer))
{
    updatesQml(QString());     // registers the views' module with the engines to come
    onboardingQml(QString());  // the what's-new sheet's continue is onboarding's accent button
    AppUpdateChecker *checker = m_checker.get();
    for (auto changed : {&AppUpdateChecker::updateAvailableChanged, &AppUpdateChecker::phaseChanged,
                         &AppUpdateChecker::latestVersionChanged})
        connect(checker, changed, this, &UpdateOffer::offerChanged);
    connect(checker, &AppUpdateChecker::showUpdateSheetChanged, this, &UpdateOffer::showUpdateSheetChanged);
    connect(checker, &AppUpdateChecker::isForceUpdateChanged, this, &UpdateChecker::isForceUpdateChanged);
}

// Defined here because the header only forward-declares the view models, and unique_ptr needs the
// whole type to delete one.
AppUpdates::~AppUpdates() = default;

QObject *AppUpdates::sheetModel() const { return m_sheet.get(); }
QObject *AppUpdates::overlayModel() const { return m_overlay.get(); }
QObject *AppUpdates::whatsNewModel() const { return m_whatsNewModel.get(); }

UpdatePhase AppUpdates::phase() const { return offerPhase(m_checker->phase().kind); }

}  // namespace parlendo
