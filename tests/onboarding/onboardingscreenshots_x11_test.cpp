// Screenshots of every onboarding step, the privacy page and the notices sheet under Xvfb, in
// English and Simplified Chinese, into <build>/screenshots/onboarding/ for a person to look at.
#include "hub/hubbase.h"
#include "onboardingviewrig.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settings/localization.h"
#include "settledshot.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;

struct Language {
    AppInterfaceLanguage language;
    const char *tag;
};
const Language kLanguages[] = {{AppInterfaceLanguage::english, "en"},
                               {AppInterfaceLanguage::simplifiedChinese, "zh-Hans"}};

void save(QQuickWindow &window, const QString &name)
{
    QDir().mkpath(QStringLiteral(PARLENDO_SCREENSHOT_DIR));
    const QImage image = window.grabWindow();
    ASSERT_FALSE(image.isNull());
    // A window that drew nothing, or only its background, has next to no colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 50) << name.toStdString();
    ASSERT_TRUE(image.save(QStringLiteral(PARLENDO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
}

// The step's fade-in and the checkmark's spring have come to rest.
bool settled(const OnboardingViewRig &views)
{
    const auto *step = views.item(QStringLiteral("stepArea"))->property("item").value<QQuickItem *>();
    const QQuickItem *checkmark = views.item(QStringLiteral("checkmark"));
    return step && step->opacity() == 1.0 && (!checkmark || std::abs(checkmark->scale() - 1.0) < 0.002);
}

TEST(OnboardingScreenshots, EveryStepInBothLanguages)
{
    for (const Language &language : kLanguages) {
        for (int step = 0; step < OnboardingModel::kTotalSteps; ++step) {
            SCOPED_TRACE(step);
            OnboardingViewRig views(language.language);
            views.rig.settings.setOnboardingLastStep(step);
            views.rig.answerTrust(false);
            ASSERT_EQ(views.loadOnboarding({640, 560}), QString());
            views.rig.answerTrust(false);
            views.rig.scheduler.advance(100ms);
            ASSERT_TRUE(QTest::qWaitFor([&] { return settled(views); }, 5000));
            save(views.window(), QStringLiteral("step%1-%2").arg(step).arg(QLatin1String(language.tag)));
        }
    }
}

// The hotkey step where no key source answers: why, and the toggle command to bind instead.
TEST(OnboardingScreenshots, TheHotkeyStepWhereTheHotkeyHasNoRoad)
{
    for (const Language &language : kLanguages) {
        SCOPED_TRACE(language.tag);
        OnboardingViewRig views(language.language);
        views.rig.desktopRoads.setLocale(QLatin1String(language.tag));
        views.rig.desktopSession.setSession(describeSessionWith(DesktopFamily::otherWayland, DesktopRoad::hotkey,
                                                                {{}, QStringLiteral("no-hotkey-road")}));
        views.rig.desktopSession.detect();
        views.rig.settings.setOnboardingLastStep(OnboardingModel::hotkey);
        ASSERT_EQ(views.loadOnboarding({640, 560}), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(views); }, 5000));
        save(views.window(), QStringLiteral("step3-no-hotkey-road-%1").arg(QLatin1String(language.tag)));
    }
}

TEST(OnboardingScreenshots, PrivacyPageAndNoticesSheet)
{
    for (const Language &language : kLanguages) {
        OnboardingViewRig privacy(language.language);
        ASSERT_EQ(privacy.load(QStringLiteral("PrivacyCommitmentView.qml"), {720, 1000}), QString());
        QCoreApplication::processEvents();
        save(privacy.window(), QStringLiteral("privacy-%1").arg(QLatin1String(language.tag)));

        OnboardingViewRig notices(language.language);
        ASSERT_EQ(notices.load(QStringLiteral("OpenSourceLicensesView.qml"), {520, 480}), QString());
        notices.item(QStringLiteral("notice_sherpa-onnx"))->setProperty("expanded", true);
        QCoreApplication::processEvents();
        save(notices.window(), QStringLiteral("notices-%1").arg(QLatin1String(language.tag)));
    }
}

int lightness(QRgb pixel) { return QColor(pixel).lightness(); }

bool near(QRgb pixel, const QColor &colour)
{
    const QColor seen(pixel);
    return std::abs(seen.red() - colour.red()) <= 12 && std::abs(seen.green() - colour.green()) <= 12
           && std::abs(seen.blue() - colour.blue()) <= 12;
}

// Dark, the language picker and its open menu are drawn dark, and the menu's highlighted row in the
// theme's accent, as every other menu of the app.
TEST(OnboardingScreenshots, ThePickerAndItsMenuFollowTheDarkAppearanceAndTheAccent)
{
    OnboardingViewRig views(AppInterfaceLanguage::english);
    views.rig.settings.setAppearance(AppearanceMode::dark);
    ASSERT_EQ(views.loadOnboarding({640, 560}), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(views); }, 5000));
    QQuickItem *picker = views.item(QStringLiteral("interfaceLanguagePicker"));
    ASSERT_TRUE(picker);
    const QRectF box = picker->mapRectToScene(QRectF(0, 0, picker->width(), picker->height()));
    const QImage closed = views.window().grabWindow();
    EXPECT_LT(lightness(closed.pixel(int(box.left()) + 4, int(box.center().y()))), 90);

    auto *popup = picker->property("popup").value<QObject *>();
    ASSERT_TRUE(popup);
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 5000));
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(list);
    auto *highlighted = list->property("currentItem").value<QQuickItem *>();
    ASSERT_TRUE(highlighted);
    const QRectF row = highlighted->mapRectToScene(QRectF(0, 0, highlighted->width(), highlighted->height()));
    const QImage open = views.window().grabWindow();
    save(views.window(), QStringLiteral("language-menu-dark-en"));
    const QColor accent = views.colors.property("accent").value<QColor>();
    EXPECT_TRUE(near(open.pixel(int(row.right()) - 4, int(row.center().y())), accent))
        << QColor(open.pixel(int(row.right()) - 4, int(row.center().y()))).name().toStdString() << " vs "
        << accent.name().toStdString();
    for (QQuickItem *other : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        const bool row = other->property("text").isValid();  // not the list's highlight bar
        if (other == highlighted || !row || !other->isVisible())
            continue;
        const QRectF at = other->mapRectToScene(QRectF(0, 0, other->width(), other->height()));
        EXPECT_LT(lightness(open.pixel(int(at.right()) - 4, int(at.center().y()))), 90)
            << other->property("text").toString().toStdString();
    }
}

// The steps with the bottom bar in the onboarding window's smallest size, in German: scrolled to
// their end, whatever they show ends above the bar, with the scroll bar beside it.
TEST(OnboardingLooks, TheStepsScrolledToTheirEndAtTheSmallestSize)
{
    const Look look = standardLooks({900, 620}, {520, 420}).back();
    for (int step = OnboardingModel::welcome; step < OnboardingModel::complete; ++step) {
        SCOPED_TRACE(step);
        OnboardingViewRig views(look.language);
        views.rig.settings.setAppearance(look.appearance);
        views.rig.settings.setOnboardingLastStep(step);
        ASSERT_EQ(views.loadOnboarding(look.size), QString());
        views.window().setColor(windowBackground(look.appearance));
        views.rig.answerTrust(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(views); }, 5000));
        QQuickItem *scroller = views.item(QStringLiteral("stepScroller"));
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        expectMatchesReference(settledShot(views.window()),
                               QStringLiteral("step%1-end-").arg(step) + look.name);
    }
}

// The model step after a download that found no server, in each standard look (the smallest being
// the onboarding window's own minimum): the card offers its download again, with what went wrong
// under it in the interface language, once.
TEST(OnboardingLooks, TheModelStepAfterAFailedDownload)
{
    QTcpServer closed;  // a port nothing listens on any more
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    setSelectedHubBaseURL(QStringLiteral("http://127.0.0.1:%1").arg(port));
    for (const Look &look : standardLooks({900, 620}, {520, 420})) {
        SCOPED_TRACE(look.name.toStdString());
        OnboardingViewRig views(look.language);
        views.rig.settings.setAppearance(look.appearance);
        views.rig.settings.setOnboardingLastStep(OnboardingModel::speechModel);
        ASSERT_EQ(views.loadOnboarding(look.size), QString());
        views.window().setColor(windowBackground(look.appearance));
        ModelDownloadCard &card = views.rig.model->senseVoice();
        card.download();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card.isDownloading(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(views); }, 5000));
        QQuickItem *error = views.find(views.item(QStringLiteral("senseVoiceCard")), QStringLiteral("errorText"));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->property("text").toString(),
                  localizedText(QStringLiteral("onboarding.model.error.network"), look.locale));
        expectMatchesReference(settledShot(views.window()), QStringLiteral("model-step-failed-") + look.name);
    }
    setSelectedHubBaseURL({});
}

}  // namespace
}  // namespace parlendo::test
