// The voice-input and debug-log pages on a real X server (Xvfb), idle, recording, finalizing and
// with lines, in each standard look, compared with their reference images.
#include "pageharness.h"
#include "quickitems.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settledshot.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace parlendo {
namespace {

using test::Look;
using test::PageHarness;

// The name becomes the first half of the reference image's name. The prepare function runs once
// per look, each time on a new harness, after the page has loaded and before its window is shown.
struct Scene {
    const char *name;
    std::function<void(PageHarness &)> prepare;
};

// What moves for as long as the page is recording or finalizing: the status dot's swelling ring,
// the shimmer over the composer and the level meter.
QList<QRect> movingParts(const PageHarness &page)
{
    // Only parts that are visible and in motion are listed, so a part at rest is still left to the
    // image comparison. The items report motion through either of two properties; reading one that
    // an item lacks gives an invalid QVariant, which converts to false.
    QList<QRect> parts;
    for (const char *name : {"statusDot", "activityLine", "pulseBars"}) {
        const QQuickItem *part = page.item(name);
        if (part && part->isVisible() && (part->property("animating").toBool() || part->property("isActive").toBool()))
            parts << test::windowArea(*part, part->height());
    }
    return parts;
}

// Each look gets its own harness, so no text or state carries over from one image to the next. A
// failed ASSERT returns from this function only: the remaining looks are skipped, but a calling
// test carries on with its next statement.
void shootInEachLook(const Scene &scene)
{
    for (const Look &look : test::standardLooks()) {
        SCOPED_TRACE(look.name.toStdString());
        PageHarness page(look.size);
        // Appearance, locale and background are set before the load, so the page's first bindings
        // already see them.
        page.appSettings.setAppearance(look.appearance);
        page.localizer.setLocale(look.locale);
        page.window.setColor(test::windowBackground(look.appearance));
        ASSERT_EQ(page.load(), QString());
        scene.prepare(page);
        page.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
        // The moving parts are gathered only now because the state set by the scene decides which
        // of them are active. A scene "voiceinput-idle" in a look named "x" is compared under
        // "voiceinput-idle-x".
        test::expectMatchesReference(test::settledShot(page.window, movingParts(page)),
                                     QStringLiteral("%1-%2").arg(QLatin1String(scene.name), look.name));
    }
}

// Latin and Chinese sentences alternate, so the image also shows how final texts are joined where
// the script changes.
void fillComposer(PageHarness &page)
{
    page.mainModel.handleFinalText(QStringLiteral("The quarterly report goes to Anna before Friday."));
    page.mainModel.handleFinalText(QStringLiteral(u"今天下午三点开会。"));
    page.mainModel.handleFinalText(QStringLiteral("Remember the slides."));
}

TEST(VoiceInputPageOnX11, Idle)
{
    shootInEachLook({"voiceinput-idle", [](PageHarness &page) { page.mainModel.selectItem(SidebarItem::voiceInput); }});
}

TEST(VoiceInputPageOnX11, RecordingWithTextAndAnError)
{
    shootInEachLook({"voiceinput-recording", [](PageHarness &page) {
                         page.appSettings.setProvider(ASRProviderType::whisperLocal);
                         page.mainModel.selectItem(SidebarItem::voiceInput);
                         fillComposer(page);
                         page.mainModel.handleError(QStringLiteral(
                             "The Whisper model is not downloaded yet. Open the model manager to download it, or "
                             "choose another engine; this message is long on purpose so that it wraps over more "
                             "than one line."));
                         // The state is handed to the model as a string, the same way the
                         // finalizing scene does it.
                         page.mainModel.handleStateChange(QStringLiteral("Recording"));
                         page.mainModel.handleInterimText(QStringLiteral("and"));
                         page.pages.voiceInputPageAppeared();
                         // The signal is emitted by hand with a fixed level, so the meter's input
                         // does not depend on a microphone.
                         emit page.pages.audioLevel(0.12f);
                     }});
}

TEST(VoiceInputPageOnX11, Finalizing)
{
    shootInEachLook({"voiceinput-finalizing", [](PageHarness &page) {
                         page.mainModel.selectItem(SidebarItem::voiceInput);
                         page.mainModel.handleFinalText(QStringLiteral(u"把会议纪要整理一下发到群里。"));
                         page.mainModel.handleStateChange(QStringLiteral("Finalizing"));
                     }});
}

// At the window's smallest size, in German and French, the composer card holds its title, count,
// composer and controls.
TEST(VoiceInputPageOnX11, TheComposerCardHoldsItsContentAtTheSmallestSize)
{
    for (AppSupportedLocale locale : {AppSupportedLocale::de, AppSupportedLocale::fr}) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        PageHarness page(test::kMinimumWindowPageSize);
        page.localizer.setLocale(locale);
        ASSERT_EQ(page.load(), QString());
        page.mainModel.selectItem(SidebarItem::voiceInput);
        page.window.show();
        // Positions are measured only once the window is exposed, when the scene has a real size
        // to lay out in.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
        QQuickItem *card = page.item("composerCard");
        ASSERT_TRUE(card);
        // Joining the returned entries makes a failure print what lies outside the card; an empty
        // string means that everything fits.
        EXPECT_EQ(test::itemsOutside(card, page.item("composerColumn")).join(u'\n').toStdString(), "");
    }
}

// The two scenes share no harness, so the empty log stays independent of the lines appended in the
// second.
TEST(DebugLogPageOnX11, EmptyAndWithLines)
{
    shootInEachLook({"debuglog-empty", [](PageHarness &page) { page.mainModel.selectItem(SidebarItem::debugLogs); }});
    shootInEachLook({"debuglog-lines", [](PageHarness &page) {
                         page.mainModel.selectItem(SidebarItem::debugLogs);
                         for (int i = 0; i < 60; ++i)
                             page.mainModel.appendDebugLog(
                                 QStringLiteral("session: [TailBuffer] line %1 — 等待200ms (录音1000ms)").arg(i));
                     }});
}

}  // namespace
}  // namespace parlendo
