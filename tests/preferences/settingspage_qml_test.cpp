// The settings page's QML, offscreen, over the real settings object on an in-memory store: every
// control writes its key, the system recogniser's option cannot be chosen, a stored value no
// option carries shows no selection and stays, the translator's rows follow its switch, and the
// desktop roads to mention show among the permissions.
#include "menupickers.h"
#include "qmlwarningguard.h"
#include "quickitems.h"
#include "settings/desktopsessiontexts.h"
#include "settingspagewindow.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace parlendo {
namespace {

using test::SettingsPageWindow;

bool shown(const QQuickItem *item) { return item && item->isVisible(); }

// As the user's flip: the control moves, then reports it.
void flip(QQuickItem *toggle)
{
    ASSERT_NE(toggle, nullptr);
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
}

// As the user's choice in the menu's list: the menu shows the option, then reports it.
void choose(QQuickItem *picker, int index)
{
    ASSERT_NE(picker, nullptr);
    picker->setProperty("currentIndex", index);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, index));
}

void press(QQuickItem *item, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(item, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(item, &up);
}

int currentIndex(const QQuickItem *picker) { return picker->property("currentIndex").toInt(); }

TEST(SettingsPageQml, EverySwitchWritesItsKey)
{
    const struct {
        const char *control;
        const char *key;
    } switches[] = {
        {"sceneAwarenessSwitch", "scene_awareness_enabled"},
        {"fillerWordSwitch", "filler_word_removal"},
        {"autoStopSwitch", "vad_enabled"},
        {"translatorSwitch", "translator_enabled"},
        {"syncSwitch", "icloud_sync_enabled"},
    };
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    for (const auto &s : switches) {
        SCOPED_TRACE(s.control);
        QQuickItem *toggle = page.item(s.control);
        const bool before = toggle->property("checked").toBool();
        flip(toggle);
        EXPECT_EQ(page.defaults.object(QString::fromLatin1(s.key)), QVariant(!before));
        EXPECT_EQ(toggle->property("checked").toBool(), !before);
    }
}

TEST(SettingsPageQml, EveryMenuWritesItsKey)
{
    SettingsPageWindow page;
    page.audio.devices = {
        AudioSourceInfo{7, QStringLiteral("usb-mic"), QStringLiteral("USB Microphone"), 1, 48000, false}};
    page.devices.refreshDevices();
    ASSERT_EQ(page.load().toStdString(), "");

    choose(page.item("enginePicker"), 3);
    EXPECT_EQ(page.defaults.string(QStringLiteral("asr_provider")), QStringLiteral("Paraformer"));
    choose(page.item("inputDevicePicker"), 1);
    EXPECT_EQ(page.defaults.string(QStringLiteral("input_device_uid")), QStringLiteral("usb-mic"));
    choose(page.item("inputDevicePicker"), 0);
    EXPECT_EQ(page.defaults.string(QStringLiteral("input_device_uid")), QStringLiteral("default"));
    choose(page.item("translationTargetPicker"), 5);
    EXPECT_EQ(page.defaults.string(QStringLiteral("translation_target_lang")), QStringLiteral("Deutsch"));
    choose(page.item("translatorHotkeyPicker"), 2);
    EXPECT_EQ(page.defaults.string(QStringLiteral("translator_hotkey")), QStringLiteral("double_shift"));
    EXPECT_EQ(page.events.value(0), QStringLiteral("hotkey double_shift"));
}

// In the window's smallest size a device with a long name leaves the row's label whole words: the
// menu gives way (its text cut at the end) and stays inside the row.
TEST(SettingsPageQml, ALongDeviceNameLeavesTheLabelItsWordsInANarrowWindow)
{
    SettingsPageWindow page(AppSupportedLocale::de, {499, 442});
    page.audio.devices = {AudioSourceInfo{7, QStringLiteral("usb-dock"),
                                          QStringLiteral("Built-in Audio Analog Stereo of the USB docking station"), 1,
                                          48000, false}};
    page.devices.refreshDevices();
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();  // rows and positioners lay out as the window polishes
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    QQuickItem *row = page.item("inputDeviceRow");
    ASSERT_TRUE(row);
    QQuickItem *label = test::findQuickItem(row, QLatin1String("rowLabel"));
    ASSERT_TRUE(label);
    // The row lays itself out again once the menu has taken its width.
    QTest::qWaitFor([&] { return test::itemsOutside(row, row).isEmpty(); }, 5000);
    EXPECT_EQ(test::itemsOutside(row, row).join(u'\n').toStdString(), "");
    EXPECT_EQ(label->property("lineCount").toInt(), 1) << label->width();
}

TEST(SettingsPageQml, TheDictionaryEditorWritesEveryChange)
{
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    page.item("dictionaryEditor")->setProperty("text", QStringLiteral("Anna\nParlendo"));
    EXPECT_EQ(page.defaults.string(QStringLiteral("custom_dictionary")), QStringLiteral("Anna\nParlendo"));
    EXPECT_EQ(page.view.dictionaryEntryCount(), 2);
}

TEST(SettingsPageQml, TheDictionaryHeaderOpensAndClosesTheEditor)
{
    SettingsPageWindow page;
    page.settings.setCustomDictionary(QStringLiteral("Anna\n\t\nParlendo"));
    ASSERT_EQ(page.load().toStdString(), "");
    QQuickItem *header = page.item("disclosureHeader");
    EXPECT_FALSE(shown(page.item("dictionaryEditor")));
    EXPECT_EQ(page.item("disclosureTrailing")->property("text").toString(),
              QStringLiteral("2 ") + page.localizer.text(QStringLiteral("unit.people")));
    QMetaObject::invokeMethod(header, "clicked");
    EXPECT_TRUE(page.view.showDictionary());
    EXPECT_TRUE(shown(page.item("dictionaryEditor")));
    EXPECT_EQ(page.item("dictionaryCount")->property("text").toString(),
              QStringLiteral("2 ") + page.localizer.text(QStringLiteral("unit.entries")));
    QMetaObject::invokeMethod(header, "clicked");
    EXPECT_FALSE(page.view.showDictionary());
}

TEST(SettingsPageQml, TheSystemRecognizerRefusesClickAndArrowKeys)
{
    SettingsPageWindow page;
    page.settings.setProvider(ASRProviderType::senseVoice);
    ASSERT_EQ(page.load().toStdString(), "");
    QQuickItem *picker = page.item("enginePicker");
    ASSERT_EQ(currentIndex(picker), 2);

    choose(picker, 0);
    EXPECT_EQ(page.settings.provider(), ASRProviderType::senseVoice);
    EXPECT_EQ(currentIndex(picker), 2);

    press(picker, Qt::Key_Up);
    EXPECT_EQ(page.settings.provider(), ASRProviderType::whisperLocal);
    press(picker, Qt::Key_Up);
    press(picker, Qt::Key_Home);
    EXPECT_EQ(page.settings.provider(), ASRProviderType::whisperLocal);
    EXPECT_EQ(currentIndex(picker), 1);
    EXPECT_EQ(page.reloads, 1);
}

// In the open engine menu the system recogniser's row is drawn faded, unlike the rows that work.
TEST(SettingsPageQml, TheSystemRecognizersRowLooksUnavailable)
{
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    QQuickItem *picker = page.item("enginePicker");
    ASSERT_TRUE(test::openMenu(picker));
    auto *list = test::menuOf(picker)->property("contentItem").value<QQuickItem *>();
    QList<QQuickItem *> rows;
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        if (row->property("text").isValid())
            rows << row;
    }
    ASSERT_GT(rows.size(), 2);
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    EXPECT_FALSE(rows.at(0)->isEnabled());
    EXPECT_LT(rows.at(0)->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(rows.at(1)->opacity(), 1.0);
}

TEST(SettingsPageQml, AStoredValueNoOptionCarriesShowsNoSelectionAndStays)
{
    SettingsPageWindow page;
    page.settings.setInputDeviceUID(QStringLiteral("unplugged-mic"));
    page.settings.setTranslationTargetLang(QStringLiteral("Klingon"));
    ASSERT_EQ(page.load().toStdString(), "");
    EXPECT_EQ(currentIndex(page.item("inputDevicePicker")), -1);
    EXPECT_EQ(currentIndex(page.item("translationTargetPicker")), -1);
    EXPECT_EQ(page.defaults.string(QStringLiteral("input_device_uid")), QStringLiteral("unplugged-mic"));
    EXPECT_EQ(page.defaults.string(QStringLiteral("translation_target_lang")), QStringLiteral("Klingon"));
}

TEST(SettingsPageQml, TranslatorOffShowsOnlyHeaderAndSwitch)
{
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    EXPECT_TRUE(shown(page.item("translatorHotkeyRow")));
    EXPECT_TRUE(shown(page.item("translatorHint")));
    flip(page.item("translatorSwitch"));
    EXPECT_FALSE(shown(page.item("translatorHotkeyRow")));
    EXPECT_FALSE(shown(page.item("translatorHint")));
    EXPECT_EQ(page.defaults.string(QStringLiteral("translator_hotkey")), std::nullopt);
}

TEST(SettingsPageQml, TheVadHintFollowsTheSwitchAndTheSubtitleTheEngine)
{
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    EXPECT_TRUE(shown(page.item("vadHint")));
    flip(page.item("autoStopSwitch"));
    EXPECT_FALSE(shown(page.item("vadHint")));
    page.settings.setProvider(ASRProviderType::paraformer);
    EXPECT_EQ(page.item("engineSubtitle")->property("text").toString(),
              page.localizer.text(QStringLiteral("provider.paraformer.subtitle")));
}

TEST(SettingsPageQml, ThePageIsShownWhileLoaded)
{
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    EXPECT_TRUE(page.view.isShown());
    page.unload();
    EXPECT_FALSE(page.view.isShown());
}

TEST(SettingsPageQml, ClosingASheetClearsItsFlag)
{
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    QObject *sheet = page.pageItem()->findChild<QObject *>(QStringLiteral("licensesSheet"));
    ASSERT_NE(sheet, nullptr);
    page.view.setShowLicensesSheet(true);
    EXPECT_TRUE(sheet->property("presented").toBool());
    QMetaObject::invokeMethod(sheet, "dismissed");
    EXPECT_FALSE(page.view.showLicensesSheet());
    EXPECT_FALSE(sheet->property("presented").toBool());
}

// Among the permissions, once the session is known: each road that does not work, and one that
// works with something to know about (GNOME's sharing indicator for the portal's keys), each with
// its text in the roads model's locale; nothing in an X11 session.
TEST(SettingsPageQml, TheRoadsToMentionShowAmongThePermissions)
{
    DesktopSession gnome = describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus});
    gnome.roads[size_t(DesktopRoad::keys)] = {QStringLiteral("portal"), {}};
    const struct {
        const char *name;
        DesktopSession session;
        AppSupportedLocale locale;
        QStringList roads;
    } cases[] = {
        {"x11", describeSession({}), AppSupportedLocale::en, {}},
        {"kde",
         describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus}),
         AppSupportedLocale::en,
         {"hotkey", "keys", "clipboard"}},
        {"gnome portal in Japanese", gnome, AppSupportedLocale::ja, {"hotkey", "keys"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPageWindow page(c.locale);
        page.desktopSession.setSession(c.session);
        page.desktopRoads.setLocale(rawValue(c.locale));
        ASSERT_EQ(page.load().toStdString(), "");
        page.desktopSession.detect();

        for (DesktopRoad road : kAllDesktopRoads) {
            SCOPED_TRACE(rawValue(road).toStdString());
            QQuickItem *row = page.item(qPrintable(rawValue(road) + QStringLiteral("RoadRow")));
            ASSERT_EQ(shown(row), c.roads.contains(rawValue(road)));
            if (row) {
                EXPECT_EQ(test::findQuickItem(row, QLatin1String("roadStatus"))->property("text").toString(),
                          desktopRoadStatusText(c.session, road, c.locale));
            }
        }
    }
}

// Each drop-down of the page, as a keyboard user meets it (opened, stepped, chosen with Return),
// and then the page left and shown again, and the window closed with the page in it: no QML
// warning and no crash freeing the menus' rows.
TEST(SettingsPageQml, EveryMenuOpensStepsChoosesAndGoesWithThePage)
{
    test::QmlWarningGuard warnings;
    SettingsPageWindow page;
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));
    test::chooseInEveryMenu(page.pageItem());
    page.unload();
    ASSERT_EQ(page.load().toStdString(), "");
    test::chooseInEveryMenu(page.pageItem());
}

}  // namespace
}  // namespace parlendo
