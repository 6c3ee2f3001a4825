// The dashboard on a real X server (Xvfb): screenshots of the hero card in Idle, Armed and
// Recording with levels fed, in English and Chinese, for a person to look at (they go to
// PARLENDO_SCREENSHOT_DIR), and of the permissions with the roads a Wayland session lacks; the wave
// moving while recording, and nothing animating in Idle.
#include "dashboardpagewindow.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settledshot.h"
#include "settings/dailycounts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using test::DashboardPageWindow;
using test::itemsOutside;
using test::truncatedTexts;
using test::describeQuickItem;

void fill(DashboardPageWindow &page)
{
    const QStringList texts{
        QStringLiteral("Remind me to send the quarterly report to Anna before Friday."),
        QStringLiteral("今天下午三点开会，记得带上设计稿。"),
        QStringLiteral("The build is green again after the cache fix."),
        QStringLiteral("A longer dictated note that runs well past the width of the row so that it is cut at the end "
                       "instead of wrapping onto a second line."),
        QStringLiteral("把会议纪要整理一下发到群里。"),
    };
    for (int i = 0; i < 10; ++i)
        page.add(texts.at(i % texts.size()), page.at(i < 4 ? 0 : -1, 9 + i, 5 * i));
    QMap<QString, QVariant> counts;
    const QDate today = page.scheduler.wallNow().date();
    for (int day = 0; day < 365; day += 1 + day % 3)
        counts.insert(today.addDays(-day).toString(u"yyyy-MM-dd"), qint64((day * 7) % 19));
    page.defaults.setObject(kUsageDailyCountsKey, counts);
}

QString shotPath(const QString &name)
{
    const QString dir = QStringLiteral(PARLENDO_SCREENSHOT_DIR);
    EXPECT_TRUE(QDir().mkpath(dir));
    return QDir(dir).filePath(name);
}

// Waits for the scene graph to put out a frame.
bool nextFrame(QQuickWindow &window)
{
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return swapped.wait(5000);
}

class DashboardOnX11 : public testing::TestWithParam<AppSupportedLocale> {};

TEST_P(DashboardOnX11, HeroCardInIdleArmedAndRecording)
{
    DashboardPageWindow page(GetParam());
    fill(page);
    page.grants.microphone = PermissionGrants::MicrophoneStatus::denied;
    page.page.appear();
    page.answerTrust(true);
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));

    for (const char *state : {"Idle", "Armed", "Recording"}) {
        SCOPED_TRACE(state);
        page.page.setStateText(QString::fromUtf8(state));
        // Let the state's fades and the card's spring settle, with the levels of someone speaking.
        for (int frame = 0; frame < 90; ++frame) {
            page.sendLevel(0.04f + 0.08f * float(frame % 7) / 6);
            ASSERT_TRUE(nextFrame(page.window()));
        }
        const QImage shot = page.window().grabWindow();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(
            shot.save(shotPath(QStringLiteral("dashboard-%1-%2.png").arg(QLatin1String(state), rawValue(GetParam())))));
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, DashboardOnX11, testing::Values(AppSupportedLocale::en, AppSupportedLocale::zhHans),
                         [](const auto &info) { return QString(rawValue(info.param)).remove('-').toStdString(); });

// The page's size in the main window at its minimum size (720×480) and at its default size
// (900×620), beside the sidebar and under the header.
constexpr QSize kPageAtMinimum{499, 442};
constexpr QSize kPageAtDefault{679, 582};

struct Fit {
    AppSupportedLocale locale;
    QSize page;
    const char *name;
};

class DashboardFitsOnX11 : public testing::TestWithParam<Fit> {};

std::string listed(const QStringList &items) { return items.join(QLatin1Char('\n')).toStdString(); }

// The languages with the longest texts, at the smallest page: each card's content stays inside its
// card, the hero's title whole, its state disc in the card.
TEST_P(DashboardFitsOnX11, EveryCardHoldsItsContent)
{
    DashboardPageWindow page(GetParam().locale, GetParam().page);
    fill(page);
    page.page.appear();
    page.answerTrust(false);
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    ASSERT_TRUE(nextFrame(page.window()));

    QQuickItem *hero = page.item("heroCard");
    ASSERT_TRUE(hero);
    EXPECT_EQ(listed(itemsOutside(hero, page.item("heroContent"))), "");
    EXPECT_EQ(listed(truncatedTexts(hero)), "");
    for (const char *name : {"todayCard", "recordsCard", "charactersCard", "contributionGrid", "permissionsCard",
                             "recentCard"}) {
        SCOPED_TRACE(name);
        QQuickItem *card = page.item(name);
        ASSERT_TRUE(card);
        EXPECT_EQ(listed(itemsOutside(card, card)), "");
        EXPECT_EQ(listed(itemsOutside(page.pageItem(), card, test::Reach::sideways)), "");
    }
    // The usage grid's month names stand apart from one another.
    QList<QQuickItem *> months;
    for (QQuickItem *child : page.item("monthLabels")->parentItem()->childItems()) {
        if (child->objectName() == QLatin1String("monthLabel") && child->isVisible())
            months << child;
    }
    EXPECT_GE(months.size(), 6);
    std::sort(months.begin(), months.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    for (qsizetype i = 1; i < months.size(); ++i)
        EXPECT_LE(months[i - 1]->x() + months[i - 1]->width(), months[i]->x()) << describeQuickItem(months[i]).toStdString();
    const QImage shot = page.window().grabWindow();
    EXPECT_TRUE(shot.save(shotPath(QStringLiteral("dashboard-fit-%1.png").arg(QLatin1String(GetParam().name)))));
}

INSTANTIATE_TEST_SUITE_P(LongLanguages, DashboardFitsOnX11,
                         testing::Values(Fit{AppSupportedLocale::de, kPageAtMinimum, "de_minimum"},
                                         Fit{AppSupportedLocale::fr, kPageAtMinimum, "fr_minimum"},
                                         Fit{AppSupportedLocale::de, kPageAtDefault, "de_default"},
                                         Fit{AppSupportedLocale::fr, kPageAtDefault, "fr_default"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The whole page at rest, idle with a filled history, in each standard look.
TEST(DashboardLooks, IdleWithAFilledHistory)
{
    for (const test::Look &look : test::standardLooks()) {
        SCOPED_TRACE(look.name.toStdString());
        DashboardPageWindow page(look.locale, look.size);
        page.settings.setAppearance(look.appearance);
        page.window().setColor(test::windowBackground(look.appearance));
        fill(page);
        page.page.appear();
        page.answerTrust(true);
        ASSERT_EQ(page.load().toStdString(), "");
        page.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
        test::expectMatchesReference(test::settledShot(page.window()), QStringLiteral("dashboard-") + look.name);
    }
}

QImage waveArea(DashboardPageWindow &page)
{
    QQuickItem *wave = page.item("heroWave");
    const QRectF area = wave->mapRectToScene(QRectF(0, 0, wave->width(), wave->height()));
    return page.window().grabWindow().copy(area.toRect());
}

// Counts the window's frames on the GUI thread. The render thread may be the one that swaps
// them: a QSignalSpy waited on again and again there can keep a wake-up queued from one frame
// that ends the next wait at once, with no frame.
class FrameCounter {
public:
    static constexpr int kQuietMs = 500;
    static constexpr int kSettleMs = 10000;

    explicit FrameCounter(QQuickWindow &window)
    {
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &m_receiver, [this] { ++m_frames; }, Qt::QueuedConnection);
    }

    bool awaitFrame(int timeoutMs)
    {
        const int seen = m_frames;
        return QTest::qWaitFor([&] { return m_frames != seen; }, timeoutMs);
    }
    // Whether the window stops putting out frames: a running animation asks for one every vsync,
    // so a stretch of kQuietMs without any must come before the deadline.
    bool awaitQuiet()
    {
        const QDeadlineTimer deadline(kSettleMs);
        while (!deadline.hasExpired()) {
            if (!awaitFrame(kQuietMs))
                return true;
        }
        return false;
    }

private:
    QObject m_receiver;
    int m_frames = 0;
};

// Whether the wave's part of the window comes to show another picture than `shown`; `shown`
// becomes the new one.
bool awaitWaveChange(DashboardPageWindow &page, QImage &shown)
{
    return QTest::qWaitFor(
        [&] {
            QImage now = waveArea(page);
            if (now == shown)
                return false;
            shown = std::move(now);
            return true;
        },
        5000);
}

// Nothing moves in Idle: the wave's timer is off, no animation of the page runs, and once the
// state's fades are over the window puts out no frame of its own.
void expectStill(DashboardPageWindow &page, FrameCounter &frames)
{
    EXPECT_TRUE(frames.awaitQuiet());
    EXPECT_FALSE(page.item("heroWave")->property("running").toBool());
    const QList<QObject *> everything = page.pageItem()->findChildren<QObject *>();
    for (QObject *object : everything) {
        if (object->inherits("QQuickAbstractAnimation")) {
            EXPECT_FALSE(object->property("running").toBool()) << object->metaObject()->className();
        }
    }
}

TEST(DashboardOnX11, TheWaveMovesWhileRecordingAndNothingAnimatesInIdle)
{
    DashboardPageWindow page;
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    FrameCounter frames(page.window());
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    {
        SCOPED_TRACE("Idle at first");
        expectStill(page, frames);
    }

    page.page.setStateText(QStringLiteral("Recording"));
    EXPECT_TRUE(page.item("heroWave")->property("running").toBool());
    for (int frame = 0; frame < 40; ++frame) {
        page.sendLevel(0.1f);
        ASSERT_TRUE(frames.awaitFrame(5000));
    }
    // No level comes from here on: the wave's own timer moves it, picture after picture.
    QImage shown = waveArea(page);
    for (int change = 0; change < 3; ++change)
        ASSERT_TRUE(awaitWaveChange(page, shown)) << "change " << change;

    page.page.setStateText(QStringLiteral("Idle"));
    SCOPED_TRACE("Idle again");
    expectStill(page, frames);
}

// The permissions card with a Wayland session's roads, in English and Chinese: `name` gets the
// locale for its %1.
void shootPermissions(const DesktopSession &session, const QString &name)
{
    for (AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::zhHans}) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        DashboardPageWindow page(locale, {860, 1400});
        fill(page);
        page.desktopSession.setSession(session);
        page.desktopRoads.setLocale(rawValue(locale));
        page.page.appear();
        page.answerTrust(true);
        ASSERT_EQ(page.load().toStdString(), "");
        FrameCounter frames(page.window());
        page.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
        page.desktopSession.detect();
        ASSERT_TRUE(frames.awaitQuiet());
        const QImage shot = page.window().grabWindow();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(shotPath(name.arg(rawValue(locale)))));
    }
}

TEST(DashboardOnX11, PermissionsWithTheRoadsAKdeSessionLacks)
{
    shootPermissions(describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus}),
                     QStringLiteral("dashboard-kde-session-%1.png"));
}

// Where no key source answers: the hotkey's row says why and offers the toggle command.
TEST(DashboardOnX11, PermissionsWithTheToggleCommandWhereNoKeySourceAnswers)
{
    shootPermissions(
        describeSessionWith(DesktopFamily::otherWayland, DesktopRoad::hotkey, {{}, QStringLiteral("no-hotkey-road")}),
        QStringLiteral("dashboard-no-hotkey-road-%1.png"));
}

}  // namespace
}  // namespace parlendo
