// The dashboard in the main window's page switch: its level callback goes when the page is left,
// so the page shown next receives the levels; it appears with the main view.
#include "app/fake/appdoubles.h"
#include "app/mainwindowmodel.h"
#include "app/recordingstatus.h"
#include "app/symbolicons.h"
#include "dashboardtestenv.h"
#include "session/context/appnotifier.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

class DashboardInTheShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setPageHooks(SidebarItem::dashboard, {[this] { env.page.appear(); }, [this] { env.page.disappear(); }});
        // The voice-input page takes the levels when it appears and lets them go when it leaves.
        model.setPageHooks(SidebarItem::voiceInput, {[this] { env.levelCallback = [this](float l) { voice << l; }; },
                                                     [this] { env.levelCallback = [](float) {}; }});
    }

    test::DashboardEnv env;
    RecordingDictationSession session;
    RecordingIndicatorsHide indicators;
    RecordingUsageCounter usage;
    FakeUpdateChecker updates;
    FakeWhatsNewReleases whatsNew;
    AppNotifier notifier;
    RecordingStatus status;
    MainWindowModel model{MainWindowModel::Services{session, env.store, env.defaults, indicators, usage, updates,
                                                    whatsNew, notifier, env.scheduler, status}};
    QList<float> voice;
};

TEST_F(DashboardInTheShell, LeavingForTheVoiceInputPageHandsItTheLevels)
{
    model.appear();
    ASSERT_TRUE(env.page.isShown());
    HeroWaveItem wave;
    wave.setBridge(env.page.waveBridge());
    env.sendLevel(0.4f);
    EXPECT_FLOAT_EQ(wave.model().targetLevel(), 0.4f);

    model.selectItem(SidebarItem::voiceInput);
    EXPECT_FALSE(env.page.isShown());
    env.sendLevel(0.6f);
    EXPECT_EQ(voice, (QList<float>{0.6f}));
    EXPECT_FLOAT_EQ(wave.model().targetLevel(), 0.4f);

    model.selectItem(SidebarItem::dashboard);
    EXPECT_TRUE(env.page.isShown());
    env.sendLevel(0.7f);
    EXPECT_EQ(voice.size(), 1);
}

TEST_F(DashboardInTheShell, TheDashboardAppearsOncePerWindowAndLeavesWithIt)
{
    model.appear();
    model.appear();  // the main view again, same window
    EXPECT_EQ(env.updates.checks, 1);

    model.selectItem(SidebarItem::history);
    model.disappear();  // the window is closed
    model.resetForNewWindow();
    EXPECT_FALSE(env.page.isShown());
    model.appear();
    EXPECT_TRUE(env.page.isShown());
    EXPECT_EQ(env.updates.checks, 2);

    model.disappear();
    EXPECT_FALSE(env.page.isShown());
    model.resetForNewWindow();
    model.appear();
    EXPECT_EQ(env.updates.checks, 3);
}

TEST(DashboardSymbols, EverySymbolThePageNamesIsMapped)
{
    QStringList symbols;
    for (const char *state : {"Idle", "Armed", "Recording", "Finalizing", "Committed"})
        symbols << heroLook(QString::fromUtf8(state)).icon;
    test::DashboardEnv env;
    for (ASRProviderType provider : {ASRProviderType::apple, ASRProviderType::whisperLocal, ASRProviderType::senseVoice,
                                     ASRProviderType::paraformer, ASRProviderType::qwen3ASR})
        symbols << env.page.engineSymbol(rawValue(provider));
    for (const QString &symbol : symbols)
        EXPECT_TRUE(symbolIconFile(symbol).has_value()) << symbol.toStdString();
}

}  // namespace
}  // namespace parlendo
