#pragma once

#include "app/neighbours.h"
#include "updates/appupdatechecker.h"

#include <QNetworkAccessManager>

#include <functional>
#include <memory>

namespace parlendo {

class ASRSettings;
class DefaultsStore;
class Localizer;
class Scheduler;
class UpdateViewModel;
class WhatsNewModel;

// The release-notes table over the app's defaults.
class DefaultsWhatsNewReleases final : public WhatsNewReleases {
public:
    explicit DefaultsWhatsNewReleases(DefaultsStore &defaults) : m_defaults(defaults) {}
    bool hasReleaseToShow() const override;
    void markShown() override;

private:
    DefaultsStore &m_defaults;
};

// The app's updater as the shell sees it: the dashboard's offer and the main window's forced-update
// flag over the real checker, and the models of the update sheet, the forced-update overlay and
// the what's-new sheet, which QML reads through the properties below. The what's-new model holds
// the release due at start-up. GUI thread only; everything given must outlive it.
class AppUpdates final : public UpdateChecker {
    Q_OBJECT
    Q_PROPERTY(QObject *sheetModel READ sheetModel CONSTANT)
    Q_PROPERTY(QObject *overlayModel READ overlayModel CONSTANT)
    Q_PROPERTY(QObject *whatsNewModel READ whatsNewModel CONSTANT)

public:
    struct Services {
        Scheduler &scheduler;
        ASRSettings &settings;
        DefaultsStore &defaults;
        Localizer &localizer;
    };

    // `options` as AppUpdateChecker::buildOptions() gives them, with the exit the install needs.
    AppUpdates(Services services, AppUpdateChecker::Options options, QObject *parent = nullptr);
    ~AppUpdates() override;

    AppUpdateChecker &checker() { return *m_checker; }
    WhatsNewReleases &whatsNew() { return m_whatsNew; }
    QObject *sheetModel() const;
    QObject *overlayModel() const;
    QObject *whatsNewModel() const;

    bool updateAvailable() const override { return m_checker->updateAvailable(); }
    UpdatePhase phase() const override;
    double progress() const override { return m_checker->progress(); }
    QString latestVersion() const override { return m_checker->latestVersion(); }
    bool showUpdateSheet() const override { return m_checker->showUpdateSheet(); }
    void setShowUpdateSheet(bool show) override { m_checker->setShowUpdateSheet(show); }
    void checkForUpdates() override { m_checker->checkForUpdates(); }
    bool isForceUpdate() const override { return m_checker->isForceUpdate(); }

private:
    QNetworkAccessManager m_network;
    std::unique_ptr<AppUpdateChecker> m_checker;
    DefaultsWhatsNewReleases m_whatsNew;
    std::unique_ptr<UpdateViewModel> m_sheet;
    std::unique_ptr<UpdateViewModel> m_overlay;
    std::unique_ptr<WhatsNewModel> m_whatsNewModel;
};

// The dashboard's phase for the checker's.
UpdatePhase offerPhase(AppUpdatePhase::Kind kind);

}  // namespace parlendo
