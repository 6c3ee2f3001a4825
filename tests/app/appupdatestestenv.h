#pragma once

#include "app/appupdates.h"
#include "app/mainwindowmodel.h"
#include "appshelltestenv.h"
#include "settings/localizer.h"
#include "updatecheckertest.h"

#include <QSignalSpy>

#include <memory>

namespace parlendo::test {

// The updater composed for the shell over a loopback update server, with the main window's model
// over doubles beside it once makeMainModel() has run.
class AppUpdatesTest : public UpdateCheckerTest {
protected:
    void makeUpdates(AppUpdateChecker::Options o)
    {
        updates = std::make_unique<AppUpdates>(AppUpdates::Services{scheduler, *settings, store, localizer}, o);
    }
    void makeMainModel()
    {
        model = std::make_unique<MainWindowModel>(MainWindowModel::Services{
            session, *history.store, store, hide, usage, *updates, updates->whatsNew(), notifier, scheduler, status});
    }
    // Serves the answer and runs the composed checker's check until its end.
    void check(const QByteArray &body)
    {
        server.serveStatus("/api/app/check-update", 200, body, {}, "application/json");
        QSignalSpy checking(&updates->checker(), &AppUpdateChecker::isCheckingChanged);
        updates->checkForUpdates();
        ASSERT_TRUE(checking.wait(10000));
        ASSERT_FALSE(updates->checker().isChecking());
    }

    Localizer localizer;
    std::unique_ptr<AppUpdates> updates;
    TempHistory history;
    RecordingDictationSession session;
    RecordingIndicatorsHide hide;
    RecordingUsageCounter usage;
    AppNotifier notifier;
    RecordingStatus status;
    std::unique_ptr<MainWindowModel> model;
};

}  // namespace parlendo::test
