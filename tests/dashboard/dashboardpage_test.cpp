// The dashboard page model over doubles: what each appearance does and in which order, the cached
// and live counts, the level callback, the permission poll and the update button.
#include "dashboardtestenv.h"
#include "settings/localization.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;
using test::DashboardEnv;

// The hooks write one list as they are called, so comparing the list checks the order of the steps
// as well as that each ran once.
TEST(DashboardPage, AppearanceSetsTheCallbackThenCountsThenPermissionsThenChecksOnce)
{
    DashboardEnv env;
    // The thumb with its skin tone takes four UTF-16 units but is one character to a reader. This
    // entry therefore counts 7: five letters, a space and the thumb.
    env.add(QStringLiteral("héllo 👍🏽"), env.at(0, 9, 0));
    // One minute before midnight yesterday is the closest miss for today's count; it still adds
    // its 3 characters and its record.
    env.add(QStringLiteral("old"), env.at(-1, 23, 59));
    QStringList order;
    // The entry records what was already done when the microphone is read. "1 callback(s), today
    // 1" is only possible if the level callback was set and the counts taken before the
    // permissions.
    env.grants.onRead = [&] {
        order << QStringLiteral("microphone after %1 callback(s), today %2")
                     .arg(env.levelCallbackSets)
                     .arg(env.page.todayCount());
    };
    env.accessibility.onTrustRequest = [&] { order << QStringLiteral("trust"); };
    env.updates.onCheck = [&] { order << QStringLiteral("update check"); };

    env.page.appear();
    EXPECT_EQ(order, (QStringList{QStringLiteral("microphone after 1 callback(s), today 1"), QStringLiteral("trust"),
                                  QStringLiteral("update check")}));
    EXPECT_EQ(env.updates.checks, 1);
    EXPECT_EQ(env.page.todayCount(), 1);
    EXPECT_EQ(env.page.characterCount(), 7 + 3);  // é and the toned thumb are one character each
    EXPECT_EQ(env.page.recordCount(), 2);
    EXPECT_TRUE(env.page.isShown());
}

TEST(DashboardPage, CachedCountsHoldWhileShownAndFollowTheLocalDayOnTheNextAppearance)
{
    DashboardEnv env;
    const QDateTime now = env.scheduler.wallNow();
    // The distance is measured to the next local midnight, since the day's count goes by local
    // dates. Started at 10:00, it is 14 hours.
    const auto untilMidnight = std::chrono::milliseconds(now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0))));
    env.add(QStringLiteral("today"), now);
    env.page.appear();
    EXPECT_EQ(env.page.todayCount(), 1);

    env.add(QStringLiteral("later"), now);
    EXPECT_EQ(env.page.recordCount(), 2);  // the records card follows at once
    EXPECT_EQ(env.page.todayCount(), 1);   // the cached ones keep their values
    EXPECT_EQ(env.page.characterCount(), 5);

    // One minute past midnight puts both entries on the day before, without a new appearance to
    // notice it.
    env.scheduler.advance(untilMidnight + 1min);
    EXPECT_EQ(env.page.todayCount(), 1);  // a page left open over midnight keeps the old day's count
    // Only leaving and appearing again takes the cached counts anew.
    env.page.disappear();
    env.page.appear();
    EXPECT_EQ(env.page.todayCount(), 0);
    // Characters are counted over all days: "today" and "later" have 5 each, so the total is 10
    // although today's count is 0.
    EXPECT_EQ(env.page.characterCount(), 10);
}

TEST(DashboardPage, TwelveEntriesShowTheEightNewestAndCountTwelve)
{
    DashboardEnv env;
    // The minute rises with the number, so entry 11 is the newest and the eight rows run from
    // entry 11 down to entry 4.
    for (int i = 0; i < 12; ++i)
        env.add(QStringLiteral("entry %1").arg(i), env.at(0, 8, i));
    env.page.appear();
    RecentHistoryModel *recent = env.page.recent();
    ASSERT_EQ(recent->rowCount(), 8);
    EXPECT_EQ(env.page.recordCount(), 12);
    EXPECT_EQ(recent->index(0, 0).data(HistoryListModel::TextRole).toString(), QStringLiteral("entry 11"));
    EXPECT_EQ(recent->index(7, 0).data(HistoryListModel::TextRole).toString(), QStringLiteral("entry 4"));
    EXPECT_EQ(env.page.countText(12, QStringLiteral("records"), QStringLiteral("en")), QStringLiteral("12 records"));

    // A new dictation comes in on top, live, and pushes the oldest shown one out, row by row.
    QSignalSpy resets(recent, &QAbstractItemModel::modelReset);
    // 9:00 is later than the last of the twelve at 8:11, so this entry belongs at the top and
    // entry 4 drops out.
    env.add(QStringLiteral("newest"), env.at(0, 9, 0));
    ASSERT_EQ(recent->rowCount(), 8);
    EXPECT_EQ(recent->index(0, 0).data(HistoryListModel::TextRole).toString(), QStringLiteral("newest"));
    EXPECT_EQ(recent->index(7, 0).data(HistoryListModel::TextRole).toString(), QStringLiteral("entry 5"));
    // A reset would make a view rebuild all its rows; single inserts and removals let it keep
    // those that stay.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(env.page.recordCount(), 13);
}

TEST(DashboardPage, LevelsReachTheWaveOnlyWhileShown)
{
    DashboardEnv env;
    HeroWaveItem wave;
    env.page.appear();
    // The bridge is fetched after appear() because it belongs to that appearance.
    wave.setBridge(env.page.waveBridge());
    env.sendLevel(0.5f);
    EXPECT_FLOAT_EQ(wave.model().targetLevel(), 0.5f);

    env.page.disappear();
    env.sendLevel(0.8f);
    // The target stays at 0.5, so the 0.8 sent after the page left was dropped, not kept for
    // later.
    EXPECT_FLOAT_EQ(wave.model().targetLevel(), 0.5f);

    // A new appearance brings a new bridge; the old wave no longer hears anything.
    env.page.appear();
    env.sendLevel(0.8f);
    EXPECT_FLOAT_EQ(wave.model().targetLevel(), 0.5f);
    // Only now does the wave hear the page again. Whoever holds a wave has to give it the new
    // bridge after each appearance.
    wave.setBridge(env.page.waveBridge());
    env.sendLevel(0.8f);
    EXPECT_FLOAT_EQ(wave.model().targetLevel(), 0.8f);
}

TEST(DashboardPage, TheWaveRunsWhileShownArmedOrRecording)
{
    DashboardEnv env;
    // All rows run on one page, in this order, so each state also meets what the row before left.
    // The hidden Recording shows that the state alone does not run the wave, the last row that
    // being shown alone does not either.
    const struct {
        const char *state;
        bool shown;
        bool active;
    } cases[] = {
        {"Recording", true, true},   {"Armed", true, true},       {"Idle", true, false},
        {"Recording", false, false}, {"Finalizing", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.shown ? " shown" : " hidden"));
        env.page.setStateText(QString::fromUtf8(c.state));
        if (c.shown)
            env.page.appear();
        else
            env.page.disappear();
        EXPECT_EQ(env.page.waveActive(), c.active);
    }
}

TEST(DashboardPage, AnUnchangedPollWritesNothing)
{
    DashboardEnv env;
    env.page.appear();
    // The first answer is given before the spies exist, so they see only what the polls do.
    env.answerTrust(true);
    EXPECT_TRUE(env.page.micGranted());
    EXPECT_TRUE(env.page.accessibilityGranted());

    QSignalSpy mic(&env.page, &DashboardPage::micGrantedChanged);
    QSignalSpy trust(&env.page, &DashboardPage::accessibilityGrantedChanged);
    for (int tick = 0; tick < 3; ++tick) {
        env.scheduler.advance(DashboardPage::kPermissionPollInterval);
        // Each poll asks for the trust anew, so each tick needs its own answer.
        env.answerTrust(true);
    }
    // One read comes from the appearance and one from each of the three polls.
    EXPECT_EQ(env.grants.reads, 1 + 3);
    EXPECT_EQ(mic.count(), 0);
    EXPECT_EQ(trust.count(), 0);

    env.grants.microphone = PermissionGrants::MicrophoneStatus::denied;
    env.scheduler.advance(DashboardPage::kPermissionPollInterval);
    env.answerTrust(false);
    EXPECT_FALSE(env.page.micGranted());
    EXPECT_FALSE(env.page.accessibilityGranted());
    // A real change is announced once per permission, which shows that the silence above did not
    // come from a poll that does nothing.
    EXPECT_EQ(mic.count(), 1);
    EXPECT_EQ(trust.count(), 1);
}

TEST(DashboardPage, ASlowTrustAnswerLeavesTheGuiThreadTurning)
{
    DashboardEnv env;
    env.page.appear();  // returns with the read still out
    EXPECT_EQ(env.accessibility.heldTrustRequests(), 1);
    EXPECT_FALSE(env.page.accessibilityGranted());

    bool turned = false;
    // A zero timer fires only when the event loop turns, so `turned` stays false if the pending
    // trust read blocks this thread.
    QTimer::singleShot(0, [&] { turned = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(turned);
    env.scheduler.advance(3 * DashboardPage::kPermissionPollInterval);
    // One question comes from the appearance and three from the polls; an unanswered one does not
    // hold back the next.
    EXPECT_EQ(env.accessibility.trustRequests(), 4);  // the poll went on asking

    env.answerTrust(true);
    EXPECT_TRUE(env.page.accessibilityGranted());

    // An answer that arrives after the page left is dropped.
    env.page.disappear();
    // The short second appearance puts a new question out and leaves before its answer. The false
    // that follows must not touch the page, which keeps its earlier true.
    env.page.appear();
    env.page.disappear();
    env.answerTrust(false);
    EXPECT_TRUE(env.page.accessibilityGranted());
    EXPECT_EQ(env.scheduler.pendingCount(), 0u);  // no poll while not shown
}

TEST(DashboardPage, TheNextAppearanceStartsFromTheLastAnswer)
{
    DashboardEnv env;
    env.page.appear();
    env.answerTrust(true);
    env.page.disappear();
    // This changes what the next answer will say. The page cannot know of it before a request is
    // answered, so it still starts with true.
    env.accessibility.setTrusted(false);
    env.page.appear();
    EXPECT_TRUE(env.page.accessibilityGranted());
    EXPECT_EQ(env.accessibility.heldTrustRequests(), 1);  // and asks again
    env.page.disappear();

    // The answer that came after its appearance ended is still the last one known.
    env.accessibility.answerTrustRequests();
    env.page.appear();
    EXPECT_FALSE(env.page.accessibilityGranted());
}

TEST(DashboardPage, GrantButtonsOpenThePaneOfTheirAnchorInThePagesLocale)
{
    DashboardEnv env;
    // The locale comes with the call, so two calls with different locales must each arrive with
    // their own. Neither needs the page to be shown.
    env.page.openPrivacySettings(QStringLiteral("Privacy_Microphone"), QStringLiteral("zh-Hans"));
    env.page.openPrivacySettings(QStringLiteral("Privacy_Accessibility"), QStringLiteral("fr"));
    EXPECT_EQ(env.privacy.opened,
              (QStringList{QStringLiteral("Privacy_Microphone zh-Hans"), QStringLiteral("Privacy_Accessibility fr")}));
}

TEST(DashboardPage, UpdateButtonFollowsTheOfferAndOnlyOpensTheSheet)
{
    DashboardEnv env;
    EXPECT_FALSE(env.page.updateAvailable());
    QSignalSpy changes(&env.page, &DashboardPage::updateChanged);
    // 0.426 is 42.6 percent and shows as 42%, cut down as in any other step of the download.
    env.updates.offer(QStringLiteral("2.1.0"), UpdatePhase::downloading, 0.426);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(env.page.updateAvailable());
    EXPECT_EQ(env.page.updateLabelKind(), QStringLiteral("progress"));
    EXPECT_EQ(env.page.updatePercentText(), QStringLiteral("42%"));
    env.updates.offer(QStringLiteral("2.1.0"), UpdatePhase::downloaded);
    EXPECT_EQ(env.page.updateLabelKind(), QStringLiteral("restart"));
    EXPECT_TRUE(env.page.updateDownloaded());
    // A failed update is still on offer, so the button falls back to naming the version.
    env.updates.offer(QStringLiteral("2.1.0"), UpdatePhase::failed);
    EXPECT_EQ(env.page.updateVersionText(QStringLiteral("en")),
              QStringLiteral("v2.1.0 ")
                  + localizedText(QStringLiteral("update.available_short"), AppSupportedLocale::en));

    // Opening twice changes the value once and closing changes it back, so two signals are right;
    // a third would mean that the repeated opening was announced.
    QSignalSpy sheet(&env.page, &DashboardPage::showUpdateSheetChanged);
    env.page.openUpdateSheet();
    env.page.openUpdateSheet();
    EXPECT_TRUE(env.page.showUpdateSheet());
    env.page.setShowUpdateSheet(false);  // the sheet closed
    EXPECT_EQ(sheet.count(), 2);
    // Opening and closing the sheet leaves the phase as it was: the button itself neither retries
    // nor installs.
    EXPECT_EQ(env.updates.phase(), UpdatePhase::failed);
}

}  // namespace
}  // namespace parlendo
