// The dashboard's QML, offscreen: which parts each session state shows, the empty card, the error
// box, the permission rows, the desktop roads that do not work and the window header's update
// button.
#include "dashboardpagewindow.h"
#include "screenshotlooks.h"
#include "settings/desktopsessiontexts.h"
#include "settings/localization.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using test::DashboardPageWindow;

bool shown(const QQuickItem *item) { return item && item->isVisible() && item->opacity() > 0; }

// Each case gets its own page. Only Recording turns on all four effects. Armed shows and runs the
// wave but leaves the glow and the ring's pulse off, and every other state has all four off.
// Cancelled and Listening look like Idle apart from the localized label.
TEST(DashboardPageQml, PartsShownPerState)
{
    // wave and glow say whether the item can be seen, waveRuns and ringPulses whether its
    // `running` property is true. They are kept apart because an item may be visible and standing
    // still.
    const struct {
        const char *state;
        const char *icon;
        bool wave;
        bool glow;
        bool waveRuns;
        bool ringPulses;
    } cases[] = {
        {"Idle", "mic.slash", false, false, false, false},
        {"Armed", "mic.fill", true, false, true, false},
        {"Recording", "waveform", true, true, true, true},
        {"Finalizing", "ellipsis.circle", false, false, false, false},
        {"Committed", "checkmark.circle", false, false, false, false},
        {"Cancelled", "mic.slash", false, false, false, false},
        {"Listening", "mic.slash", false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        // A new page for each state, with the state set before load(), lets the bindings meet it
        // at their first evaluation. No fade left over from the case before can blur the opacity
        // checks.
        DashboardPageWindow page;
        page.page.setStateText(QString::fromUtf8(c.state));
        page.page.appear();
        // Comparing the text from load() with an empty string prints the QML error when it fails,
        // and the assertion ends the test before items are looked up on a page that isn't there.
        ASSERT_EQ(page.load().toStdString(), "");
        page.window().show();
        EXPECT_EQ(page.item("heroIcon")->property("symbol").toString(), QLatin1String(c.icon));
        QQuickItem *wave = page.item("heroWave");
        EXPECT_EQ(shown(wave), c.wave);
        EXPECT_EQ(wave->property("running").toBool(), c.waveRuns);
        EXPECT_EQ(shown(page.item("heroGlow")), c.glow);
        // The pulse is an animation, not an item, so it is searched for among the QObject children
        // of the page instead of through item().
        QObject *pulse = page.pageItem()->findChild<QObject *>(QStringLiteral("pulseAnimation"));
        ASSERT_TRUE(pulse);
        EXPECT_EQ(pulse->property("running").toBool(), c.ringPulses);
        EXPECT_EQ(page.item("heroState")->property("text").toString(),
                  localizedSessionState(QString::fromUtf8(c.state), AppSupportedLocale::en));
    }
}

TEST(DashboardPageQml, OneWaveServesEveryStateAndStopsWhenThePageLeaves)
{
    DashboardPageWindow page;
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    // The pointer is kept so that each later lookup can be compared with it: a state that swapped
    // in another wave item would fail even if the new one looked the same.
    QQuickItem *wave = page.item("heroWave");
    // Recording comes twice, with Idle between, so the check after the loop also proves that the
    // wave starts again after a stop.
    for (const char *state : {"Armed", "Recording", "Idle", "Recording"}) {
        page.page.setStateText(QString::fromUtf8(state));
        EXPECT_EQ(page.item("heroWave"), wave);
    }
    EXPECT_TRUE(wave->property("running").toBool());
    // A level is sent right before the page leaves, so the wave has a raised target at that
    // moment. It must still stop at once, not after falling back to rest.
    page.sendLevel(0.6f);
    page.page.disappear();
    EXPECT_FALSE(wave->property("running").toBool());
}

TEST(DashboardPageQml, EmptyHistoryShowsZerosAndTheHintForTheConfiguredKey)
{
    for (AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::zhHans}) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        DashboardPageWindow page(locale);
        // The key is set before the page loads, and the expected hint is built from the same key
        // and locale, so a hint with a fixed key name or the wrong language fails.
        page.settings.setHotkeyType(HotkeyType::rightCommand);
        page.page.appear();
        ASSERT_EQ(page.load().toStdString(), "");
        EXPECT_TRUE(page.item("recentEmpty")->isVisible());
        EXPECT_FALSE(page.item("recentList")->isVisible());
        EXPECT_FALSE(page.item("recentCount")->isVisible());
        EXPECT_EQ(page.item("emptyHint")->property("text").toString(),
                  tryHoldingHint(localizedLabel(HotkeyType::rightCommand, locale), locale));
        for (const char *card : {"todayCard", "recordsCard", "charactersCard"})
            EXPECT_EQ(page.item(card)->property("value").toString(), QStringLiteral("0")) << card;

        // The entry is dated today, yet only the records card moves to 1. That card follows the
        // history live, while today's count is taken when the page appears and stays 0 until the
        // next appearance.
        page.add(QStringLiteral("first line\nsecond line"), page.at(0, 9, 30));
        EXPECT_FALSE(page.item("recentEmpty")->isVisible());
        EXPECT_TRUE(page.item("recentList")->isVisible());
        EXPECT_EQ(page.item("recordsCard")->property("value").toString(), QStringLiteral("1"));
        EXPECT_EQ(page.item("todayCard")->property("value").toString(), QStringLiteral("0"));
        QQuickItem *text = page.item("recentText");
        ASSERT_TRUE(text);
        page.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
        // The stored text has two lines, but its row must show one. The line count is only
        // reliable once the text has been laid out, hence the exposed window and the wait of up to
        // five seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return text->property("lineCount").toInt() == 1; }, 5000));
    }
}

// The hero's name and slogan stay on one line with the separator between them, whole, at the
// default and the smallest window size, in the languages with the longest slogans.
TEST(DashboardPageQml, TheHeroTitleKeepsOneLineAndItsSeparator)
{
    for (const AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::de, AppSupportedLocale::fr}) {
        // Three languages at two sizes make six pages. Each is built at its size from the start,
        // so no resize takes part.
        for (const QSize size : {test::kDefaultWindowPageSize, test::kMinimumWindowPageSize}) {
            SCOPED_TRACE(rawValue(locale).toStdString() + " " + std::to_string(size.width()));
            DashboardPageWindow page(locale, size);
            ASSERT_EQ(page.load().toStdString(), "");
            page.window().show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
            QQuickItem *title = page.item("heroTitle");
            QQuickItem *name = page.item("heroName");
            QQuickItem *separator = page.item("heroSeparator");
            QQuickItem *slogan = page.item("heroSlogan");
            ASSERT_TRUE(title && name && separator && slogan);
            EXPECT_TRUE(separator->isVisible());
            // A title that wrapped would put the slogan on a second row, with a y above 0.
            EXPECT_EQ(slogan->y(), 0);
            // `room` is the width the title may take. Text widths are fractional, so half a pixel
            // of overshoot is allowed: with a room of 400, the slogan may end at 400.5.
            EXPECT_LE(slogan->x() + slogan->width(), title->property("room").toReal() + 0.5);
            // An elided text would pass the position checks above, so truncation is checked
            // separately for both texts.
            EXPECT_FALSE(name->property("truncated").toBool());
            EXPECT_FALSE(slogan->property("truncated").toBool());
        }
    }
}

// The count cards' titles show whole in the smallest window, in the longest languages.
TEST(DashboardPageQml, TheCountTitlesShowWholeInTheSmallestWindow)
{
    for (const AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::de, AppSupportedLocale::fr}) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        DashboardPageWindow page(locale, test::kMinimumWindowPageSize);
        ASSERT_EQ(page.load().toStdString(), "");
        page.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
        for (const char *card : {"todayCard", "recordsCard", "charactersCard"}) {
            // All three cards hold a title with this same object name, so the search starts at the
            // card and not at the page.
            QQuickItem *title = test::findQuickItem(page.item(card), QLatin1String("statTitle"));
            ASSERT_TRUE(title) << card;
            EXPECT_FALSE(title->property("truncated").toBool()) << card;
            // `truncated` catches a title that was cut; the content width catches one that was not
            // cut but runs past its item.
            EXPECT_LE(title->property("contentWidth").toReal(), title->width() + 0.5) << card;
        }
    }
}

// The grid is laid out before its weeks arrive; once they do, the newest week still fits the card.
TEST(DashboardPageQml, TheUsageGridFitsItsCardOnceItsWeeksArrive)
{
    // The page is loaded and exposed without appear(), so the grid's first layout happens with no
    // usage data. Calling appear() first would skip the order this test is about.
    DashboardPageWindow page(AppSupportedLocale::en);
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    QQuickItem *weeks = page.item("weekColumns");
    ASSERT_TRUE(weeks);

    page.page.appear();

    // The columns have no width until the weeks are in and laid out, which may take a few turns of
    // the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return weeks->width() > 0; }, 5000));
    const qreal room = weeks->parentItem()->width();
    // The two bounds belong together: the first fails when the newest week is pushed out of the
    // card, the second when the grid shrinks far below its space. With a room of 600, widths above
    // 536 and up to 600.5 pass.
    EXPECT_LE(weeks->width(), room + 0.5);
    // The gaps are whole pixels: what is left over, under a pixel per gap, stays at the end.
    EXPECT_GT(weeks->width(), room - 12 - 52);
}

TEST(DashboardPageQml, TheErrorBoxComesLastAndGoesOnceEmptied)
{
    DashboardPageWindow page;
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    // The box can be found even with no error set. What tells the states apart is its `item`
    // property, null while there is nothing to show, so the contents exist only as long as the
    // error does.
    QQuickItem *box = page.item("errorBox");
    EXPECT_FALSE(box->property("item").value<QObject *>());

    page.page.setErrorText(QStringLiteral("The microphone could not be opened."));
    ASSERT_TRUE(box->property("item").value<QObject *>());
    EXPECT_TRUE(box->isVisible());
    QQuickItem *column = page.item("dashboardColumn");
    // A column places its children in their order, so being the last child means standing below
    // all the other cards.
    EXPECT_EQ(column->childItems().constLast(), box);
    EXPECT_EQ(page.item("errorText")->property("text").toString(),
              QStringLiteral("The microphone could not be opened."));

    page.page.setErrorText(QString());
    EXPECT_FALSE(box->property("item").value<QObject *>());
    EXPECT_FALSE(box->isVisible());
}

// A notice such as "the text is on the clipboard, paste it yourself" reaches screen readers too.
TEST(DashboardPageQml, TheErrorReachesAccessibility)
{
    DashboardPageWindow page;
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    page.page.setErrorText(QStringLiteral("The text is on the clipboard."));
    // Accessibility is switched on by hand because no screen reader is there to do it. The setting
    // belongs to the whole process, so it is switched off again at the end.
    QAccessible::setActive(true);
    QAccessibleInterface *error = QAccessible::queryAccessibleInterface(page.item("errorText"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->role(), QAccessible::StaticText);
    // The name is what a screen reader speaks, so it has to be the message itself and not a fixed
    // label such as "error".
    EXPECT_EQ(error->text(QAccessible::Name), QStringLiteral("The text is on the clipboard."));
    QAccessible::setActive(false);
}

TEST(DashboardPageQml, MissingPermissionsShowTheirGrantButtons)
{
    DashboardPageWindow page;
    // The denial is set before appear(), which reads the microphone's status. The accessibility
    // question is left unanswered, and no answer yet counts as not granted, so both rows offer
    // their button.
    page.grants.microphone = PermissionGrants::MicrophoneStatus::denied;
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    // Both rows name their button alike, so it is looked up inside the row.
    const auto button = [&](const char *row) {
        return page.item(row)->findChild<QQuickItem *>(QStringLiteral("grantButton"));
    };
    EXPECT_TRUE(button("microphoneRow")->isVisible());
    EXPECT_TRUE(button("accessibilityRow")->isVisible());

    page.grants.microphone = PermissionGrants::MicrophoneStatus::authorized;
    // The page learns of a changed grant by polling, so the clock has to pass one interval. That
    // poll reads the microphone directly but only asks for the accessibility trust, whose answer
    // the next line gives.
    page.scheduler.advance(DashboardPage::kPermissionPollInterval);
    page.answerTrust(true);
    EXPECT_FALSE(button("microphoneRow")->isVisible());
    EXPECT_FALSE(button("accessibilityRow")->isVisible());
    EXPECT_EQ(page.item("microphoneRow")->findChild<QQuickItem *>(QStringLiteral("status"))->property("text"),
              localizedText(QStringLiteral("common.granted"), AppSupportedLocale::en));
}

// Under the permissions, each road that does not work in this session once it is known, with why,
// in the roads model's locale; nothing in an X11 session.
TEST(DashboardPageQml, TheRoadsThatDoNotWorkShowUnderThePermissions)
{
    // `roads` lists the roads that must have a row; the ones left out must have none. GNOME, for
    // one, lacks "hotkey" and "keys", so a clipboard row there is a failure.
    const struct {
        const char *name;
        DesktopFamily family;
        AppSupportedLocale locale;
        QStringList roads;
    } cases[] = {
        {"x11", DesktopFamily::x11, AppSupportedLocale::en, {}},
        {"kde", DesktopFamily::kde, AppSupportedLocale::en, {"hotkey", "keys", "clipboard"}},
        {"gnome in German", DesktopFamily::gnome, AppSupportedLocale::de, {"hotkey", "keys"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DashboardPageWindow page(c.locale);
        // The same session value goes to the page and into the expected status texts, so both
        // speak of the same reasons.
        const DesktopSession session = describeSession({c.family, FamilyEvidence::sessionBus});
        page.desktopSession.setSession(session);
        // The roads model has its own locale, apart from the one given to the page; without this
        // line the German case would not test German texts.
        page.desktopRoads.setLocale(rawValue(c.locale));
        page.page.appear();
        ASSERT_EQ(page.load().toStdString(), "");
        // Until detect() runs the session is not known to the page, so it comes after the load and
        // the rows have to appear on a page already built.
        page.desktopSession.detect();

        // With an empty list the whole card goes, not just its rows.
        EXPECT_EQ(page.item("desktopRoadsCard")->isVisible(), !c.roads.isEmpty());
        for (DesktopRoad road : kAllDesktopRoads) {
            SCOPED_TRACE(rawValue(road).toStdString());
            QQuickItem *row = page.item(qPrintable(rawValue(road) + QStringLiteral("Road")));
            // Row names are the road's raw value plus "Road", as in "hotkeyRoad". A road that
            // works must have no item at all; a hidden one would fail too.
            ASSERT_EQ(row != nullptr, c.roads.contains(rawValue(road)));
            if (row) {
                EXPECT_EQ(test::findQuickItem(row, QLatin1String("status"))->property("text").toString(),
                          desktopRoadStatusText(session, road, c.locale));
                QQuickItem *command = test::findQuickItem(row, QLatin1String("toggleCommand"));
                // Only the hotkey has a command to offer. Other rows may lack the item or hide it,
                // and both count as not shown.
                EXPECT_EQ(command && command->isVisible(), road == DesktopRoad::hotkey);
            }
        }
    }
}

// A road that starts working as its desktop answers (sway's bindings made after start-up) leaves
// the list while the page shows, and the rows left stay laid out.
TEST(DashboardPageQml, ARoadThatStartsWorkingLeavesTheShownList)
{
    DashboardPageWindow page;
    page.desktopSession.setSession(describeSession({DesktopFamily::wlroots, FamilyEvidence::swaySocket}));
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    page.desktopSession.detect();
    ASSERT_TRUE(page.item("hotkeyRoad"));
    // This pointer is used again after the update, so the row has to stay the same item while its
    // neighbour goes.
    QQuickItem *left = page.item("clipboardRoad");
    ASSERT_TRUE(left);
    // A row not yet laid out sits at y 0. A y above 0 shows that another row stands over it, which
    // gives the later move something to be measured against.
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->y() > 0; })) << "the rows were never laid out";
    const qreal before = left->y();

    // A road with a source named and no reason given counts as working. The opposite, an empty
    // source with a reason, is what keeps a row in the list.
    page.desktopSession.updateRoad(DesktopRoad::hotkey, {QStringLiteral("sway-bindings"), {}});

    // The rows left move up into the place of the one that went.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.item("hotkeyRoad") && left->y() < before; }))
        << "row left at " << left->y() << ", was at " << before;
    // Moving up is not enough: a row squeezed to no width would also have a smaller y.
    EXPECT_GT(left->width(), 0);
}

// Where no key source answers, the hotkey's row offers the toggle command and copies it through
// the app's clipboard.
TEST(DashboardPageQml, TheHotkeyRowCopiesTheToggleCommand)
{
    DashboardPageWindow page;
    // Only the hotkey road is replaced here: no source, and a reason why. That is the state in
    // which the row offers the command.
    page.desktopSession.setSession(
        describeSessionWith(DesktopFamily::otherWayland, DesktopRoad::hotkey, {{}, QStringLiteral("no-hotkey-road")}));
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    page.desktopSession.detect();
    QQuickItem *row = page.item("hotkeyRoad");
    ASSERT_TRUE(row);
    EXPECT_EQ(test::findQuickItem(row, QLatin1String("toggleCommand"))->property("text").toString(),
              QStringLiteral("parlendoai --toggle"));
    // Emitting the button's signal by name needs no shown window or mouse position. The call runs
    // directly on this thread, so the clipboard can be read on the next line.
    QMetaObject::invokeMethod(test::findQuickItem(row, QLatin1String("copyCommandButton")), "clicked");
    EXPECT_EQ(page.clipboard.text(), QStringLiteral("parlendoai --toggle"));
}

TEST(DashboardPageQml, NoHeaderItemWithoutAnUpdate)
{
    DashboardPageWindow page;
    page.page.appear();
    ASSERT_EQ(page.load().toStdString(), "");
    // The page hands its header a component, not a finished item, and a null component means there
    // is nothing to place there.
    EXPECT_FALSE(page.pageItem()->property("headerContent").value<QQmlComponent *>());

    // The percentage is cut, not rounded: 0.999 gives 99%, so 100% is not shown while the download
    // still runs.
    page.updates.offer(QStringLiteral("2.0.1"), UpdatePhase::downloading, 0.999);
    auto *header = page.pageItem()->property("headerContent").value<QQmlComponent *>();
    ASSERT_TRUE(header);
    // The component is created in the page's own context so that its bindings can reach the page.
    // The object made here belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QObject> button(header->create(qmlContext(page.pageItem())));
    ASSERT_TRUE(button) << header->errorString().toStdString();
    QQuickItem *label = button->findChild<QQuickItem *>(QStringLiteral("updateLabel"));
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("99%"));
    // The button made above is kept across this second offer: its label has to change through its
    // bindings, from the progress to the version.
    page.updates.offer(QStringLiteral("2.0.1"), UpdatePhase::idle);
    EXPECT_EQ(label->property("text").toString(), page.page.updateVersionText(QStringLiteral("en")));
    QMetaObject::invokeMethod(button.get(), "clicked");
    EXPECT_TRUE(page.updates.showUpdateSheet());

    // An empty version withdraws the offer, and the component goes with it.
    page.updates.offer(QString());
    EXPECT_FALSE(page.pageItem()->property("headerContent").value<QQmlComponent *>());
}

}  // namespace
}  // namespace parlendo
