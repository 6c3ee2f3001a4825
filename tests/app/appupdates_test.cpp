// The updater composed for the shell: the dashboard's offer and the forced-update flag follow the
// real checker against a loopback update server, and the what's-new table reads the defaults.
#include "appupdatestestenv.h"
#include "updates/updateviewmodel.h"
#include "updates/whatsnewmodel.h"
#include "updates/whatsnewrelease.h"

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

TEST_F(AppUpdatesTest, TheOfferAndTheForcedUpdateFollowTheChecker)
{
    makeUpdates(options());
    // The spies are attached before the check, since they record only signals emitted after their
    // construction.
    QSignalSpy offers(updates.get(), &UpdateOffer::offerChanged);
    QSignalSpy forced(updates.get(), &UpdateChecker::isForceUpdateChanged);
    EXPECT_FALSE(updates->updateAvailable());

    // check() returns once the checker has stopped checking, so the expectations below need no
    // waiting of their own.
    check(answer("1.2.0", "/d/Parlendo.zip", "notes", true));

    EXPECT_TRUE(updates->updateAvailable());
    EXPECT_EQ(updates->latestVersion(), "1.2.0");
    EXPECT_EQ(updates->phase(), UpdatePhase::idle);
    EXPECT_TRUE(updates->isForceUpdate());
    // Only a lower bound for the offer, whose signal may be raised several times for one answer;
    // the forced flag goes from false to true once, so its count is exact.
    EXPECT_GE(offers.count(), 2);
    EXPECT_EQ(forced.count(), 1);

    QSignalSpy sheet(updates.get(), &UpdateOffer::showUpdateSheetChanged);
    // Set on the composed object and read from the checker inside it, which shows that the two
    // share one value and that the change is announced once.
    updates->setShowUpdateSheet(true);
    EXPECT_TRUE(updates->checker().showUpdateSheet());
    EXPECT_EQ(sheet.count(), 1);
}

TEST_F(AppUpdatesTest, TheMainWindowRaisesTheOverlayForAForcedUpdate)
{
    makeUpdates(options());
    // Must follow makeUpdates, because the model is built from *updates, and precede the check, so
    // that it sees the flag change.
    makeMainModel();

    check(answer("1.2.0", "/d/Parlendo.zip", "notes", true));

    EXPECT_TRUE(model->showForceUpdateAlert());
}

TEST_F(AppUpdatesTest, ADownloadShowsOnTheOfferAsItsPhase)
{
    makeUpdates(options());
    const QString zip = path("served.zip");
    ASSERT_TRUE(writeZip(zip, appTreeEntries("ParlendoAi", "1.2.0")));
    // The signature is made over the very file that is served, using the test's own secret key.
    serveArchive("/d/Parlendo.zip", readFile(zip), signPrehashed(zip, keys.secretKey).toBase64());
    check(answer("1.2.0", "/d/Parlendo.zip"));

    QSignalSpy phases(&updates->checker(), &AppUpdateChecker::phaseChanged);
    updates->checker().downloadUpdate();
    // A phaseChanged signal need not mean the download has ended, so the loop tests the phase
    // again after each one. A wait that times out after 20 seconds fails the test instead of
    // hanging it.
    while (updates->phase() == UpdatePhase::downloading)
        ASSERT_TRUE(phases.wait(20000));

    EXPECT_EQ(updates->phase(), UpdatePhase::downloaded);
    auto *sheet = qobject_cast<UpdateViewModel *>(updates->sheetModel());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->phase(), "downloaded");
}

TEST_F(AppUpdatesTest, WithoutAServerTheBuiltCheckerNeverAsksNorLogs)
{
    AppUpdateChecker::Options built = AppUpdateChecker::buildOptions();
    // A precondition, not the subject of the test: with a server address built in, the check below
    // would send a real request.
    ASSERT_TRUE(built.baseUrl.isEmpty()) << "this build names an update server";
    makeUpdates(built);

    updates->checkForUpdates();
    // Gives queued work a chance to run, so that the absence of a request or a log line means
    // something.
    QCoreApplication::processEvents();

    EXPECT_FALSE(updates->checker().isChecking());
    EXPECT_FALSE(updates->updateAvailable());
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

TEST_F(AppUpdatesTest, WhatsNewIsDueUntilTheSheetsContinueStoresTheRelease)
{
    // With an empty release table nothing could be due, and the expectation below would fail for
    // the wrong reason.
    ASSERT_FALSE(WhatsNewRelease::releases().isEmpty());
    makeUpdates(options());
    EXPECT_TRUE(updates->whatsNew().hasReleaseToShow());

    auto *sheet = qobject_cast<WhatsNewModel *>(updates->whatsNewModel());
    ASSERT_NE(sheet, nullptr);
    QSignalSpy dismissed(sheet, &WhatsNewModel::dismissRequested);
    sheet->markShownAndDismiss();

    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(updates->whatsNew().hasReleaseToShow());
}

TEST(AppUpdatesPhase, EachCheckerPhaseHasItsOfferPhase)
{
    using Kind = AppUpdatePhase::Kind;
    const std::pair<Kind, UpdatePhase> table[] = {
        {Kind::downloading, UpdatePhase::downloading}, {Kind::downloaded, UpdatePhase::downloaded},
        {Kind::failed, UpdatePhase::failed},           {Kind::idle, UpdatePhase::idle},
        {Kind::installing, UpdatePhase::installing},
    };
    // The phase name is printed because a failure in any row reports the same source line.
    for (const auto &[kind, phase] : table)
        EXPECT_EQ(offerPhase(kind), phase) << phaseName(kind).toStdString();
}

}  // namespace
}  // namespace parlendo::test
