// The settings page on a real X server (Xvfb): the whole page in each standard look, with the
// translator off, the dictionary open with entries, and the roads of a KDE and a GNOME Wayland
// session among the permissions, compared with reference images; the sections in order with their
// hints under their cards, and the dictionary editor between 80 and 160 px high.
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settingspagewindow.h"
#include "settledshot.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using test::SettingsPageWindow;

bool nextFrame(QQuickWindow &window)
{
    // The spy is set up before the update is asked for, so the swap that answers it cannot slip by
    // unseen. The wait ends with false when no frame is swapped within 5 s.
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return swapped.wait(5000);
}

// The ASSERT macros need a function that returns nothing, and a failure leaves this helper but not
// the test that called it. load() returns an empty text on success, so comparing with "" puts the
// QML errors into the failure message.
void showPage(SettingsPageWindow &page)
{
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    ASSERT_TRUE(nextFrame(page.window()));
}

// The whole page: the window grows to the page's height (past the screen's edge if need be).
QImage wholePage(SettingsPageWindow &page)
{
    QQuickItem *column = page.item("settingsColumn");
    // The column's height may be fractional and is rounded up so that the last row is not cut:
    // 1200.4 gives 1201, and the window becomes 1257 high.
    const int height = qCeil(column->height()) + 56;
    page.window().resize(page.window().width(), height);
    // load() gave the page the window's size as it was then, so the new height is set on the page
    // as well as on the window.
    page.pageItem()->setHeight(height);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(nextFrame(page.window()));
    return test::settledShot(page.window());
}

// One picture to compare. The name serves twice: after "settings-" it names the reference image,
// and without its dashes it names the test.
struct ShotCase {
    std::string name;
    test::Look look;
    bool translator = true;
    bool dictionary = false;
    // The desktop session's family; keys through the remote desktop portal on GNOME.
    DesktopFamily family = DesktopFamily::x11;
};

DesktopSession desktopSessionOf(DesktopFamily family)
{
    DesktopSession session = describeSession({family, FamilyEvidence::sessionBus});
    // For GNOME the keys road of the described session is replaced by the portal one, with nothing
    // in its second field; the other roads stay as describeSession() gave them.
    if (family == DesktopFamily::gnome)
        session.roads[size_t(DesktopRoad::keys)] = {QStringLiteral("portal"), {}};
    return session;
}

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const ShotCase &c, std::ostream *out) { *out << c.name; }

// The page is as wide as in the window; the whole of it is shown, however long.
std::vector<ShotCase> shotCases()
{
    std::vector<ShotCase> cases;
    for (const test::Look &look : test::standardLooks())
        cases.push_back({look.name.toStdString(), look});
    // A named copy is kept because enLight and zhDark below are references into it. The picks go
    // by position, so a new order of the standard looks would silently change what these cases
    // show; at least four looks are needed.
    const std::vector<test::Look> looks = test::standardLooks();
    const test::Look &enLight = looks[0];
    const test::Look &zhDark = looks[3];
    // The values after the look go by position: translator, dictionary, family. Those left out
    // keep the defaults of ShotCase, so this case has the dictionary closed and an X11 session.
    cases.push_back({"en-translator-off", enLight, false});
    cases.push_back({"en-dictionary-open", enLight, true, true});
    cases.push_back({"zh-dark-dictionary-open", zhDark, true, true});
    cases.push_back({"en-light-kde", enLight, true, false, DesktopFamily::kde});
    cases.push_back({"zh-dark-kde", zhDark, true, false, DesktopFamily::kde});
    cases.push_back({"en-light-gnome", enLight, true, false, DesktopFamily::gnome});
    return cases;
}

class SettingsPageOnX11 : public testing::TestWithParam<ShotCase> {};

TEST_P(SettingsPageOnX11, LooksAsItsReference)
{
    const ShotCase &c = GetParam();
    SettingsPageWindow page(c.look.locale, c.look.size);
    // The appearance has to be set before the page is loaded, because load() picks the window's
    // background from it.
    page.settings.setAppearance(c.look.appearance);
    page.settings.setTranslatorEnabled(c.translator);
    page.grants.microphone = PermissionGrants::MicrophoneStatus::authorized;
    page.accessibility.setTrusted(false);
    page.audio.devices = {
        AudioSourceInfo{7, QStringLiteral("usb-mic"), QStringLiteral("USB Microphone"), 1, 48000, false}};
    // The device list is refreshed by a direct call, so the test need not wait for the event loop
    // to bring the news of a changed device.
    page.devices.refreshDevices();
    if (c.dictionary) {
        page.settings.setCustomDictionary(QStringLiteral("Anna Schmidt\nParlendoAi\nKubernetes\n张伟\nSyncthing"));
        page.view.setShowDictionary(true);
    }
    // The probe is given its session before detect() is called, as the double stays undetected
    // until then.
    page.desktopSession.setSession(desktopSessionOf(c.family));
    page.desktopRoads.setLocale(rawValue(c.look.locale));
    page.desktopSession.detect();
    showPage(page);
    // Trust answers are posted to the virtual clock even with no delay, so one that was asked for
    // while the page came up arrives here. The frame after it draws the page with that answer.
    page.scheduler.runDue();
    ASSERT_TRUE(nextFrame(page.window()));
    test::expectMatchesReference(wholePage(page), QStringLiteral("settings-") + QString::fromStdString(c.name));
}

INSTANTIATE_TEST_SUITE_P(Looks, SettingsPageOnX11, testing::ValuesIn(shotCases()), [](const auto &info) {
    // GoogleTest does not take dashes in test names, so "en-light-kde" becomes "enlightkde". The
    // names must still differ from one another without their dashes.
    return QString::fromStdString(info.param.name).remove('-').toStdString();
});

// Scene coordinates make items with different parents comparable, where their own y values would
// not be.
qreal sceneY(QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).y(); }

TEST(SettingsPageLayout, SectionsInOrderWithHintsUnderTheirCards)
{
    SettingsPageWindow page;
    showPage(page);
    // Starting below zero lets the first section lie at the very top, at y 0.
    qreal previous = -1;
    for (const char *name : {"recognitionSection", "translatorSection", "dictionarySection", "permissionsSection",
                             "syncSection", "storageSection", "aboutSection"}) {
        SCOPED_TRACE(name);
        QQuickItem *section = page.item(name);
        ASSERT_NE(section, nullptr);
        EXPECT_GT(sceneY(section), previous);
        previous = sceneY(section);
    }
    for (auto [hint, card] : {std::pair{"syncHint", "syncFolderRow"}, std::pair{"storageHint", "storageRow"},
                              std::pair{"translatorHint", "translatorHotkeyRow"}}) {
        SCOPED_TRACE(hint);
        QQuickItem *cardItem = page.item(card);
        // The hint's top edge may touch the bottom edge of its row but not overlap it.
        EXPECT_GE(sceneY(page.item(hint)), sceneY(cardItem) + cardItem->height());
    }
}

TEST(SettingsPageLayout, TheEditorGrowsFrom80To160)
{
    SettingsPageWindow page;
    page.view.setShowDictionary(true);
    page.settings.setCustomDictionary(QStringLiteral("Anna"));
    showPage(page);
    QQuickItem *frame = page.item("dictionaryEditorFrame");
    // A single entry needs less room than this, so the height seen here is the lower bound.
    EXPECT_EQ(frame->height(), 80);

    QStringList lines;
    // Fifty lines ask for far more than 160 px, so the check below meets the upper bound and not a
    // height that happens to fit.
    for (int i = 0; i < 50; ++i)
        lines << QStringLiteral("entry %1").arg(i);
    page.settings.setCustomDictionary(lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(nextFrame(page.window()));
    EXPECT_EQ(frame->height(), 160);
}

TEST(SettingsPageLayout, TheNoticesSheetShowsAtItsOwnSizeAndClosesThroughItsButton)
{
    SettingsPageWindow page;
    showPage(page);
    // The sheet is a window and not a QQuickItem, so it is looked up among the page's child
    // objects and not with item().
    auto *sheet = page.pageItem()->findChild<QQuickWindow *>(QStringLiteral("licensesSheet"));
    ASSERT_NE(sheet, nullptr);
    page.view.setShowLicensesSheet(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(nextFrame(*sheet));
    EXPECT_EQ(sheet->size(), QSize(520, 480));
    EXPECT_EQ(sheet->transientParent(), &page.window());
    test::expectMatchesReference(test::settledShot(*sheet), QStringLiteral("settings-licenses-sheet-en-light"));

    QObject *view = sheet->property("sheetItem").value<QObject *>();
    ASSERT_NE(view, nullptr);
    // The request to close is raised by name on the sheet's item, without a mouse click. Within
    // one thread the call runs at once, so the two checks below need no waiting.
    QMetaObject::invokeMethod(view, "dismissRequested");
    EXPECT_FALSE(page.view.showLicensesSheet());
    EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
}  // namespace parlendo
