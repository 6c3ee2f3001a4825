// The voice-input and debug-log pages on a real X server (Xvfb): screenshots of each view, light
// and dark, idle and recording, for a person to look at in PARLENDO_SCREENSHOT_DIR.
#include "pageharness.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

class PagesOnX11 : public ::testing::Test, protected test::PageHarness {
protected:
    void SetUp() override { ASSERT_EQ(load(), QString()); }

    void shoot(const QString &name)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(700);  // let the scene graph draw the latest state and fades finish
        const QImage shot = window.grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(PARLENDO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
};

TEST_F(PagesOnX11, VoiceInputIdleAndEmpty)
{
    mainModel.selectItem(SidebarItem::voiceInput);
    shoot(QStringLiteral("voiceinput-idle"));
}

TEST_F(PagesOnX11, VoiceInputRecordingWithTextAndAnError)
{
    appSettings.setProvider(ASRProviderType::whisperLocal);
    mainModel.selectItem(SidebarItem::voiceInput);
    mainModel.handleFinalText(QStringLiteral("The quarterly report goes to Anna before Friday."));
    mainModel.handleFinalText(QStringLiteral(u"今天下午三点开会。"));
    mainModel.handleFinalText(QStringLiteral("Remember the slides."));
    mainModel.handleError(QStringLiteral("The Whisper model is not downloaded yet. Open the model manager to "
                                         "download it, or choose another engine; this message is long on purpose "
                                         "so that it wraps over more than one line."));
    mainModel.handleStateChange(QStringLiteral("Recording"));
    mainModel.handleInterimText(QStringLiteral("and"));
    pages.voiceInputPageAppeared();
    voiceSession.setAudioLevelHandler([this](float level) { emit pages.audioLevel(level); });
    emit pages.audioLevel(0.12f);
    shoot(QStringLiteral("voiceinput-recording"));
}

TEST_F(PagesOnX11, VoiceInputDarkFinalizingInChinese)
{
    appSettings.setAppearance(AppearanceMode::dark);
    localizer.setLocale(AppSupportedLocale::zhHans);
    window.setColor(Qt::black);
    mainModel.selectItem(SidebarItem::voiceInput);
    mainModel.handleFinalText(QStringLiteral(u"把会议纪要整理一下发到群里。"));
    mainModel.handleStateChange(QStringLiteral("Finalizing"));
    shoot(QStringLiteral("voiceinput-dark-zh"));
}

TEST_F(PagesOnX11, DebugLogEmptyAndFull)
{
    mainModel.selectItem(SidebarItem::debugLogs);
    shoot(QStringLiteral("debuglog-empty"));
    for (int i = 0; i < 60; ++i)
        mainModel.appendDebugLog(QStringLiteral("session: [TailBuffer] line %1 — 等待200ms (录音1000ms)").arg(i));
    shoot(QStringLiteral("debuglog-lines"));
}

}  // namespace
}  // namespace parlendo
