// The history page's QML, offscreen: what shows for an empty store and once it holds entries.
#include "historypagewindow.h"
#include "qmlwarningguard.h"
#include "screenshotlooks.h"
#include "settings/localization.h"
#include "settings/textcontrast.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(HistoryPageQml, EmptyStateNamesTheConfiguredKeyAndHeaderItemsNeedEntries)
{
    struct Case {
        AppSupportedLocale locale;
        HotkeyType hotkey;
    };
    for (const Case &c : {Case{AppSupportedLocale::en, HotkeyType::rightOption},
                          Case{AppSupportedLocale::zhHans, HotkeyType::leftControl}}) {
        SCOPED_TRACE(rawValue(c.locale).toStdString());
        HistoryPageWindow page(c.locale);
        // Set before the load, so the hint is worked out with this key from the start.
        page.settings.setHotkeyType(c.hotkey);
        ASSERT_EQ(page.load().toStdString(), "");
        page.window().show();

        const QString hint = page.item("emptyHint")->property("text").toString();
        EXPECT_EQ(hint, historyEmptyHint(localizedLabel(c.hotkey, c.locale), c.locale));
        EXPECT_TRUE(page.item("emptyState")->isVisible());
        EXPECT_FALSE(page.item("exportButton")->isVisible());
        EXPECT_FALSE(page.item("clearAllButton")->isVisible());

        // One entry is enough to swap the empty state for the header items, without loading the
        // page again.
        page.add(QStringLiteral("hello"), page.at(0, 9, 0));
        EXPECT_FALSE(page.item("emptyState")->isVisible());
        EXPECT_TRUE(page.item("exportButton")->isVisible());
        EXPECT_TRUE(page.item("clearAllButton")->isVisible());
        EXPECT_EQ(page.item("exportButton")->property("text").toString(),
                  localizedText(QStringLiteral("history.export"), c.locale));

        // A search that matches nothing keeps the header items and shows the no-results state.
        QSignalSpy searched(page.view.entries(), &HistoryFilterModel::searchFinished);
        page.view.entries()->setSearchText(QStringLiteral("zzz"));
        ASSERT_TRUE(searched.wait());
        EXPECT_TRUE(page.item("noResults")->isVisible());
        EXPECT_FALSE(page.item("historyList")->isVisible());
        // Centred on the page once laid out.
        QQuickItem *title = page.item("noResultsTitle");
        const auto titleCentre = [&] { return title->mapToScene(QPointF(title->width() / 2, 0)).x(); };
        // The result is not needed: if the title never settles, the check below fails and prints
        // the position measured.
        QTest::qWaitFor([&] { return qAbs(titleCentre() - page.page()->width() / 2) < 2; }, 1000);
        EXPECT_NEAR(titleCentre(), page.page()->width() / 2, 2);
        EXPECT_TRUE(page.item("exportButton")->isVisible());

        // The test leaves the search for zzz in place, so this also shows that an empty store
        // takes precedence over a search without results.
        page.view.requestClearAll();
        page.view.confirmClearAll();
        EXPECT_TRUE(page.item("emptyState")->isVisible());
        EXPECT_FALSE(page.item("clearAllButton")->isVisible());
    }
}

// The confirmation's text was worked out once, when the page loaded with no request yet, and
// named 0 entries ever after.
TEST(HistoryPageQml, ClearAllConfirmationNamedZeroEntries)
{
    HistoryPageWindow page(AppSupportedLocale::en);
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    page.add(QStringLiteral("hello"), page.at(0, 9, 0));
    page.add(QStringLiteral("world"), page.at(0, 9, 5));

    page.view.requestClearAll();
    QQuickItem *message = page.item("clearConfirmationMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(), page.view.clearConfirmationMessage(QStringLiteral("en")));
    // The two texts could agree on a wrong number, so the count itself is checked as well.
    EXPECT_TRUE(message->property("text").toString().contains(QStringLiteral("2")));
    page.view.cancelClearAll();
}

// The confirmation sat off-centre, its width fed back through the wrapped message (a binding loop
// the QML engine warned about); it opens centred in the window, warning-free.
TEST(HistoryPageQml, ClearAllConfirmationOpensCentredWithoutABindingLoop)
{
    // Declared before the page, so it is in place from the load until the page is destroyed.
    test::QmlWarningGuard warnings;
    HistoryPageWindow page(AppSupportedLocale::de);
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    page.add(QStringLiteral("hello"), page.at(0, 9, 0));

    page.view.requestClearAll();
    // The dialog is a popup, an object and not an item, so it is looked up as a QObject and its
    // box has to be found separately.
    QObject *dialog = page.page()->findChild<QObject *>(QStringLiteral("clearConfirmation"));
    ASSERT_TRUE(dialog);
    // A popup's opened turns true once its opening transition is over; measured earlier, the box
    // could still be moving or growing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    // Climbs from the message to the item that carries the whole popup. That class is private to
    // Qt Quick Controls, so it is recognised by name. The climb also ends at an item without a
    // parent or right under the window's content item, and a missing message leaves box null for
    // the ASSERT.
    QQuickItem *box = page.item("clearConfirmationMessage");
    while (box && box->parentItem() && box->parentItem() != page.window().contentItem()
           && !box->inherits("QQuickPopupItem"))
        box = box->parentItem();
    ASSERT_TRUE(box);
    const QPointF centre = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
    EXPECT_NEAR(centre.x(), page.window().width() / 2.0, 2);
    EXPECT_NEAR(centre.y(), page.window().height() / 2.0, 2);
    // A box wider than the window could be centred all the same.
    EXPECT_LE(box->width(), page.window().width());
    page.view.cancelClearAll();
}

// The search field's placeholder reads at 4.5:1 on the page, light and dark.
TEST(HistoryPageQml, TheSearchPlaceholderReadsInBothAppearances)
{
    for (const AppearanceMode appearance : {AppearanceMode::light, AppearanceMode::dark}) {
        HistoryPageWindow page(AppSupportedLocale::en);
        page.settings.setAppearance(appearance);
        ASSERT_EQ(page.load().toStdString(), "");
        // A colour read while the theme is still blending would belong to neither appearance.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.theme.isBlending(); }));
        const QColor placeholder = page.item("searchField")->property("placeholderTextColor").value<QColor>();
        const QColor under = test::windowBackground(appearance);
        // The placeholder may be translucent, so the contrast is taken from the colour it makes on
        // the background: black at half opacity on white is a mid grey of about 4:1, short of 4.5,
        // where plain black would give 21:1.
        EXPECT_GE(contrastRatio(composited(placeholder, under), under), 4.5) << int(appearance);
    }
}

// The theme's secondary and tertiary text read at 4.5:1 on the window, the controls, the sidebar
// and the faint fills, light and dark.
TEST(HistoryPageQml, TheThemesQuieterTextsReadOnEveryFill)
{
    for (const AppearanceMode appearance : {AppearanceMode::light, AppearanceMode::dark}) {
        HistoryPageWindow page(AppSupportedLocale::en);
        page.settings.setAppearance(appearance);
        ASSERT_EQ(page.load().toStdString(), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.theme.isBlending(); }));
        // Theme is a QML name, so it is evaluated in the page's own context, where it can be
        // resolved.
        const auto theme = [&](const char *name) {
            QQmlExpression expression(qmlContext(page.page()), page.page(), QStringLiteral("Theme.") + name);
            return expression.evaluate().value<QColor>();
        };
        const QColor window = theme("windowBackground");
        // Contrast needs the opaque colour that results on screen, so each fill is laid over the
        // window, and the quaternary fill over the control background, itself laid over the window
        // first.
        const QList<QColor> fills{window, composited(theme("controlBackground"), window),
                                  composited(theme("sidebarMaterial"), window),
                                  composited(theme("regularMaterial"), window),
                                  composited(theme("quaternaryFill"), composited(theme("controlBackground"), window))};
        // Two texts on five fills in each appearance make 20 checks. The text is laid over each
        // fill in turn, since a translucent text gives a different colour on each.
        for (const char *text : {"secondaryText", "tertiaryText"}) {
            for (const QColor &fill : fills)
                EXPECT_GE(contrastRatio(composited(theme(text), fill), fill), 4.5)
                    << text << " on " << fill.name().toStdString() << " appearance " << int(appearance);
        }
    }
}

}  // namespace
}  // namespace parlendo
