// The storage sheet, the appearance page and the hotkey page (also with a Wayland session's
// hotkey notice, the toggle command where no key source answers, and what a desktop bound) on a
// real X server (Xvfb), compared with reference images, each also in every standard look; a key
// chosen on the page reaching the real key monitors, and the copied command reaching other X clients.
#include "core/log.h"
#include "pagewindow.h"
#include "platform/clipboard/linux/qtclipboard.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"
#include "preferences/appearancepagemodel.h"
#include "preferences/hotkeypagemodel.h"
#include "preferences/keycapitem.h"
#include "quickitems.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settings/localization.h"
#include "settingssession.h"
#include "settledshot.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace parlendo::test {
namespace {

// Each test sets language, appearance and hotkey in a fresh StorageEnv, builds the page model over
// it, loads the QML into a PageWindow and, once the window is exposed, passes it to save() for the
// comparison. Work that ends later is awaited through heard() or QTest::qWaitFor, with kWaitMs as
// the limit in milliseconds. The spies are created before the step that triggers their signal. The
// last two tests go beyond pictures: xclip processes act as the other clipboard client, and XTest
// key events drive the real key source.
constexpr int kWaitMs = 10000;

// Compares the window, on the main window's background, with the reference of that name.
void save(PageWindow &window, const QString &name)
{
    // The page does not paint the window's own background, so the colour has to follow the theme
    // in force, or a dark page would be compared on a light ground.
    window.window().setColor(
        test::windowBackground(window.theme().darkAppearance() ? AppearanceMode::dark : AppearanceMode::light));
    test::expectMatchesReference(test::settledShot(window.window()), name);
}

// True once the spy heard its signal, also when that happened before the wait.
bool heard(QSignalSpy &spy) { return !spy.isEmpty() || spy.wait(kWaitMs); }

void show(PageWindow &window)
{
    // Mapping a window on an X server is asynchronous, so a shot is only meaningful after the
    // expose. A failed ASSERT here returns from this helper alone; the calling test is marked
    // failed but runs on.
    window.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
}

// Fixed sizes keep the figures in the pictures the same on every run. The correction folder gets
// three entries, two GGUF files and one MLX folder, 2,332,001,000 bytes together; the drill-down
// test expects two model rows from them. Both callers run this before loading the sheet, so that
// its measurement finds the files.
void fillModelFolders()
{
    const StorageFolders folders = StorageFolders::fromOwners();
    writeFile(folders.whisper + QStringLiteral("/ggml-base.bin"), 147'951'465);
    writeFile(folders.senseVoice + QStringLiteral("/model.int8.onnx"), 239'000'000);
    writeFile(folders.senseVoice + QStringLiteral("/tokens.txt"), 315'000);
    writeFile(folders.punctuation + QStringLiteral("/model.onnx"), 72'000'000);
    writeFile(folders.correction + QStringLiteral("/qwen2.5-1.5b-q4.gguf"), 1'065'000'000);
    writeFile(folders.correction + QStringLiteral("/mlx-qwen2.5-1.5b-q4/config.json"), 1'000);
    writeFile(folders.correction + QStringLiteral("/mlx-qwen2.5-1.5b-q4/model.safetensors"), 869'000'000);
    writeFile(folders.correction + QStringLiteral("/qwen2.5-0.5b-q4.gguf"), 398'000'000);
}

// A click in the middle of the row of that category, as the user gives it.
void clickRow(PageWindow &window, CacheCategory category)
{
    // Kept in a local because QLatin1String only points at these bytes and does not copy them.
    const QByteArray name = "categoryRow_" + rawValue(category).toLatin1();
    QQuickItem *row = findQuickItem(window.window().contentItem(), QLatin1String(name));
    ASSERT_TRUE(row) << name.constData();
    // The click needs window coordinates, while the row knows only its own. It then goes through
    // normal hit testing, so an item lying over the row would receive it instead, which calling
    // the model directly would not show.
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(&window.window(), Qt::LeftButton, {}, centre.toPoint());
}

// Loads the sheet and finds the model that the QML itself creates below the page; it lives no
// longer than the window. The check is an EXPECT because ASSERT cannot be used in a function that
// returns a value, so callers must test the result for null.
StorageSheetModel *loadSheet(PageWindow &window)
{
    EXPECT_EQ(window.load(QStringLiteral("CacheManagementView.qml")).toStdString(), "");
    return window.page() ? window.page()->findChild<StorageSheetModel *>() : nullptr;
}

TEST(StorageSheetOnX11, SizesSelectionAndDrillDown)
{
    StorageEnv env;
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);
    // This is one of the model ids that fillModelFolders writes, so the chosen model is also
    // present on disk.
    env.settings.setCorrectionModelId(QStringLiteral("qwen2.5-1.5b-q4"));
    fillModelFolders();
    PageWindow window(env, AppSupportedLocale::en, {520, 560});
    // Connected before the sheet loads, so a measurement that ends during loading is already in
    // the spy and heard() returns at once.
    QSignalSpy measured(&env.job, &StorageJob::measurementFinished);
    StorageSheetModel *sheet = loadSheet(window);
    ASSERT_TRUE(sheet);
    show(window);
    ASSERT_TRUE(heard(measured));
    save(window, QStringLiteral("storage-sizes"));

    sheet->toggleSelectAll();
    save(window, QStringLiteral("storage-select-all"));
    // The second toggle empties the selection again; the count of 1 after the next click depends
    // on that.
    sheet->toggleSelectAll();

    clickRow(window, kAllCacheCategories[0]);
    EXPECT_EQ(sheet->selection().size(), 1u);
    // The second category opens its list of models instead of joining the selection, and the sizes
    // there arrive by their own signal. The spy must exist before the click, since the signal may
    // come during it.
    QSignalSpy modelSizes(sheet->models(), &CorrectionModelStorageList::sizesChanged);
    clickRow(window, kAllCacheCategories[1]);
    ASSERT_TRUE(heard(modelSizes));
    EXPECT_EQ(sheet->models()->rowCount(), 2);
    save(window, QStringLiteral("storage-drilldown"));
}

TEST(StorageSheetOnX11, EmptyDrillDownAndFailureNotice)
{
    QTemporaryDir blocked;  // a folder where the history file should be: the store cannot open
    StorageJob::Seams seams;
    // Any path with /models/ in it reports failure and stays on disk, while every other path is
    // really removed. This makes a clear fail in a controlled way without touching file
    // permissions.
    seams.remove = [](const QString &path) {
        return path.contains(QStringLiteral("/models/")) ? false : removeEntry(path);
    };
    StorageEnv env(seams, blocked.path());
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);
    // Only the speech model folder gets a file. The correction folder stays without models, so the
    // drill-down has nothing to list.
    writeFile(StorageFolders::fromOwners().whisper + QStringLiteral("/ggml-base.bin"), 147'951'465);
    PageWindow window(env, AppSupportedLocale::en, {520, 560});
    StorageSheetModel *sheet = loadSheet(window);
    ASSERT_TRUE(sheet);
    show(window);

    // The test relies on the signal also coming for an empty list.
    QSignalSpy modelSizes(sheet->models(), &CorrectionModelStorageList::sizesChanged);
    clickRow(window, kAllCacheCategories[1]);
    ASSERT_TRUE(heard(modelSizes));
    save(window, QStringLiteral("storage-empty"));
    sheet->closeDrillDown();

    QSignalSpy cleared(&env.job, &StorageJob::clearFinished);
    // Three rows go into one clear, so a single notice has to cover the outcome of all of them.
    for (int row : {0, 3, 6})
        sheet->activate(row);
    // The request only opens the confirmation; the removal starts with confirmClear() and reports
    // back through clearFinished.
    sheet->requestClear();
    sheet->confirmClear();
    ASSERT_TRUE(heard(cleared));
    EXPECT_FALSE(sheet->failureText().isEmpty());
    save(window, QStringLiteral("storage-failure"));
}

TEST(AppearancePageOnX11, EveryPaletteInLightAndDark)
{
    // Three palettes, each light and dark, in English, and one Chinese case to cover the other
    // script: seven pictures.
    const struct {
        const char *palette;
        AppearanceMode appearance;
        AppSupportedLocale locale;
    } cases[] = {
        {"peach", AppearanceMode::light, AppSupportedLocale::en},
        {"peach", AppearanceMode::dark, AppSupportedLocale::en},
        {"lavender", AppearanceMode::light, AppSupportedLocale::en},
        {"lavender", AppearanceMode::dark, AppSupportedLocale::en},
        {"sprout", AppearanceMode::light, AppSupportedLocale::en},
        {"sprout", AppearanceMode::dark, AppSupportedLocale::en},
        {"peach", AppearanceMode::light, AppSupportedLocale::zhHans},
    };
    for (const auto &c : cases) {
        // The parts are palette, locale and mode in that order: the second case starts with
        // appearance-peach, then has the locale's raw value, and ends in dark.
        const QString name =
            QStringLiteral("appearance-%1-%2-%3")
                .arg(QLatin1String(c.palette), rawValue(c.locale),
                     c.appearance == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        SCOPED_TRACE(name.toStdString());
        StorageEnv env;
        // The language goes in twice, here for the settings and below as the window's locale. The
        // two must agree, or the picture would mix languages.
        env.settings.setInterfaceLanguage(c.locale == AppSupportedLocale::en ? AppInterfaceLanguage::english
                                                                             : AppInterfaceLanguage::simplifiedChinese);
        env.settings.setAppearance(c.appearance);
        AppearancePageModel model(env.settings);
        // Chosen before the window exists, so the page is built in this palette from the start.
        model.choosePalette(QLatin1String(c.palette));
        PageWindow window(env, c.locale, {640, 720});
        ASSERT_EQ(window
                      .load(QStringLiteral("AppearancePage.qml"),
                            {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}})
                      .toStdString(),
                  "");
        show(window);
        save(window, name);
    }
}

TEST(HotkeyPageOnX11, FnWithItsHintAndRightOption)
{
    for (HotkeyType key : {HotkeyType::fn, HotkeyType::rightOption}) {
        StorageEnv env;
        env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);
        SettingsSession session(env.settings);
        HotkeyPageModel model(env.settings, session.controller, session.desktopRoads, session.keyBinding);
        // Set before the page loads, so the picture shows how the page opens with this key, not
        // how it changes to it.
        model.setHotkeyType(key);
        PageWindow window(env, AppSupportedLocale::en, {640, 900});
        ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &model).toStdString(), "");
        show(window);
        save(window, key == HotkeyType::fn ? QStringLiteral("hotkey-fn") : QStringLiteral("hotkey-right-option"));
    }
}

// The hotkey page in English and Chinese, once the session is known and the key source answered.
void shootHotkeyPage(const DesktopSession &desktop, const KeyBindingState &binding, const QString &name)
{
    // The locale's raw value is appended to the name as it is, so callers pass a prefix ending in
    // a hyphen. A failed load returns from the helper and skips the remaining locale.
    for (AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::zhHans}) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        StorageEnv env;
        env.settings.setInterfaceLanguage(locale == AppSupportedLocale::en ? AppInterfaceLanguage::english
                                                                           : AppInterfaceLanguage::simplifiedChinese);
        SettingsSession session(env.settings);
        session.desktopSession.setSession(desktop);
        session.desktopRoads.setLocale(rawValue(locale));
        session.desktopSession.detect();
        // Stands in for the key source's answer. The page model is built only afterwards, so it
        // has to take the binding from the state kept in session.keyBinding, not from the signal.
        emit session.keys.bindingChanged(binding);
        HotkeyPageModel model(env.settings, session.controller, session.desktopRoads, session.keyBinding);
        PageWindow window(env, locale, {640, 900});
        ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &model).toStdString(), "");
        show(window);
        save(window, name + rawValue(locale));
    }
}

TEST(HotkeyPageOnX11, TheHotkeyRoadNoticeOfAWaylandSession)
{
    // The empty binding means no key source has answered yet, so the picture shows what the
    // session alone tells.
    shootHotkeyPage(describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus}), {},
                    QStringLiteral("hotkey-kde-session-"));
}

TEST(HotkeyPageOnX11, TheToggleCommandWhereNoKeySourceAnswers)
{
    // In both values the carrier is empty and the second member gives the reason. Session and
    // binding carry the same reason, so the page gets one consistent story.
    shootHotkeyPage(
        describeSessionWith(DesktopFamily::otherWayland, DesktopRoad::hotkey, {{}, QStringLiteral("no-hotkey-road")}),
        {{}, QStringLiteral("no-hotkey-road"), {}}, QStringLiteral("hotkey-no-hotkey-road-"));
}

// What a desktop bound: KDE's side-blind key with its note, sway's key with its note, and a chord
// a portal bound in place of the chosen key.
TEST(HotkeyPageOnX11, WhatTheDesktopBound)
{
    const struct {
        const char *carrier;
        DesktopFamily family;
        const char *trigger;
    } cases[] = {
        {"kglobalaccel", DesktopFamily::kde, "Ctrl"},
        {"sway-bindings", DesktopFamily::wlroots, "Control_R"},
        {"global-shortcuts", DesktopFamily::gnome, "Ctrl+Alt+D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.carrier);
        const QString carrier = QLatin1String(c.carrier);
        // The same carrier goes into the session's road and into the binding. For sway the picture
        // names start with hotkey-bound-sway-bindings- and end in the locale.
        shootHotkeyPage(describeSessionWith(c.family, DesktopRoad::hotkey, {carrier, {}}),
                        {carrier, {}, {QLatin1String(c.trigger)}}, QStringLiteral("hotkey-bound-%1-").arg(carrier));
    }
}

// Each view in the standard looks: the pages at the page sizes of the main window, the sheet at
// its own size.
TEST(PreferenceViewsOnX11, InEachStandardLook)
{
    for (const test::Look &look : test::standardLooks()) {
        SCOPED_TRACE(look.name.toStdString());
        StorageEnv env;
        env.settings.setInterfaceLanguage(look.language);
        env.settings.setAppearance(look.appearance);
        {
            // Each page has its own block, so its window is gone before the next page is built.
            // Within the block the model is declared first and therefore outlives the window that
            // shows it.
            AppearancePageModel model(env.settings);
            PageWindow window(env, look.locale, look.size);
            ASSERT_EQ(window.loadOver(QStringLiteral("AppearancePage.qml"), &model).toStdString(), "");
            show(window);
            save(window, QStringLiteral("appearance-") + look.name);
        }
        {
            SettingsSession session(env.settings);
            HotkeyPageModel model(env.settings, session.controller, session.desktopRoads, session.keyBinding);
            PageWindow window(env, look.locale, look.size);
            ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &model).toStdString(), "");
            show(window);
            const QQuickItem *caption = findQuickItem(window.window().contentItem(), QLatin1String("holdToSpeakCaption"));
            ASSERT_TRUE(caption);
            // contentWidth is the width of the laid-out text, which can exceed the item's own
            // width, so this catches a long translation running off the key cap.
            EXPECT_LE(caption->property("contentWidth").toReal(), KeyCapItem::faceWidth - 8) << "the caption leaves the key";
            save(window, QStringLiteral("hotkey-") + look.name);
        }
    }
}

TEST(StorageSheetOnX11, InEachStandardLook)
{
    for (const test::Look &look : test::standardLooks()) {
        SCOPED_TRACE(look.name.toStdString());
        StorageEnv env;
        env.settings.setInterfaceLanguage(look.language);
        env.settings.setAppearance(look.appearance);
        env.settings.setCorrectionModelId(QStringLiteral("qwen2.5-1.5b-q4"));
        // Has to come before loadSheet(), whose measurement reads these folders.
        fillModelFolders();
        PageWindow window(env, look.locale, {520, 560});
        QSignalSpy measured(&env.job, &StorageJob::measurementFinished);
        ASSERT_TRUE(loadSheet(window));
        show(window);
        ASSERT_TRUE(heard(measured));
        save(window, QStringLiteral("storage-") + look.name);
    }
}

// What another X client reads from the clipboard; the event loop turns meanwhile, since we own
// the selection and answer it.
QString clipboardOfOtherClient()
{
    QProcess xclip;
    // Waiting on the signal keeps our event loop running. A blocking waitForFinished() would leave
    // xclip's request for the selection unanswered, and both sides would wait for each other until
    // the timeout.
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // A timeout or a failing xclip gives an empty string, which the caller's comparison then
    // reports as a mismatch.
    return finished.wait(kWaitMs) && xclip.exitCode() == 0 ? QString::fromUtf8(xclip.readAllStandardOutput())
                                                           : QString();
}

// The copy button puts the command on the desktop's clipboard, where another application pastes
// it from, and says so until another application copies something.
TEST(HotkeyPageOnX11, TheCopiedCommandReachesOtherApplications)
{
    StorageEnv env;
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);
    SettingsSession session(env.settings);
    session.desktopSession.setSession(
        describeSessionWith(DesktopFamily::otherWayland, DesktopRoad::hotkey, {{}, QStringLiteral("no-hotkey-road")}));
    session.desktopSession.detect();
    // The session's own clipboard object never reaches the X server, so the page gets a separate
    // roads model over the real one. The session was detected before this model is built, so it
    // has to pick up the known state at construction.
    QtClipboard clipboard;
    DesktopRoadsModel roads(session.desktopSession, clipboard);
    HotkeyPageModel model(env.settings, session.controller, roads, session.keyBinding);
    PageWindow window(env, AppSupportedLocale::en, {640, 900});
    ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &model).toStdString(), "");
    show(window);
    QQuickItem *copy = findQuickItem(window.page(), QLatin1String("copyCommandButton"));
    ASSERT_TRUE(copy);

    QMetaObject::invokeMethod(copy, "clicked");
    EXPECT_EQ(clipboardOfOtherClient(), QStringLiteral("parlendoai --toggle"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return copy->property("text").toString() == QLatin1String("Copied"); }, kWaitMs));

    QProcess other;
    // With -quiet xclip stays in the foreground, so this process itself owns the selection and can
    // be killed below; otherwise it would go on in the background.
    other.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-i"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard")});
    other.write("something else");
    // xclip reads its input to the end before it takes the selection, so without closing the
    // channel the takeover would not happen.
    other.closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return copy->property("text").toString() == QLatin1String("Copy"); }, kWaitMs));
    other.kill();
    other.waitForFinished(kWaitMs);
}

// Sends one key event over a connection of its own, as a separate X client. XSync makes the server
// handle the event before the connection closes, so successive calls keep their order. The key
// stays down after a press until a later call releases it.
void pressKey(unsigned keycode, bool down)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    XTestFakeKeyEvent(display.get(), keycode, down ? True : False, CurrentTime);
    XSync(display.get(), False);
}

TEST(HotkeyPageOnX11, TheKeyChosenOnThePageIsTheOneThatRecords)
{
    constexpr unsigned kControlL = 37;
    constexpr unsigned kControlR = 105;
    QStringList printed;
    // The log lines are collected because the number of hotkey presses is read from them below.
    setPrintSink([&](const QString &line) { printed << line; });
    StorageEnv env;
    // Starting on another key makes the choice below a real change, and shows that the old key is
    // let go.
    env.settings.setHotkeyType(HotkeyType::rightControl);
    // Declared before the session, which holds a pointer to it, so it is destroyed after it.
    XInput2ModifierKeySource keys;
    SettingsSession session(env.settings, &keys);
    // Installed once, for Right Control. Nothing installs them again after the choice, so the
    // running monitors must follow the setting.
    session.controller.installHotkeyMonitors();
    HotkeyPageModel model(env.settings, session.controller, session.desktopRoads, session.keyBinding);
    PageWindow window(env, AppSupportedLocale::en, {640, 900});
    ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &model).toStdString(), "");
    show(window);

    QQuickItem *picker = window.item("keyPicker");
    ASSERT_TRUE(picker);
    // Untyped parameters of a QML function are QVariants, so the index must be wrapped in one for
    // the call to match.
    QMetaObject::invokeMethod(picker, "choose", Q_ARG(QVariant, 2));  // Left Control
    EXPECT_EQ(env.settings.hotkeyType(), HotkeyType::leftControl);
    ASSERT_TRUE(keys.isRunning());

    // Right Control goes first on purpose. Events arrive in order, so once Left Control has
    // printed its line, one caused by Right Control would be there too, and the count would be 2
    // instead of 1.
    pressKey(kControlR, true);
    pressKey(kControlR, false);
    pressKey(kControlL, true);
    const auto down = [&] { return printed.filter(QStringLiteral("hotkey DOWN")).size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return down() > 0; }, kWaitMs));
    EXPECT_EQ(down(), 1);  // Right Control, pressed first, made none
    EXPECT_EQ(session.controller.state(), VoiceSessionState::armed);
    // Releasing the held key ends the recording, which moves the session from armed to finalizing.
    pressKey(kControlL, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.controller.state() == VoiceSessionState::finalizing; }, kWaitMs));
    setPrintSink(nullptr);
}

}  // namespace
}  // namespace parlendo::test
