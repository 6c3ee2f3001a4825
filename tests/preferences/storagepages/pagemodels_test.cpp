/*
 * Checks how choices of palette, appearance and dictation key are stored, shown and passed on,
 * with the real settings object over doubles. A test builds the environment first, then a page
 * model on its settings, and changes either one to see the other follow. The hotkey tests put a
 * session with a fake key source between them: key presses and the desktop's answers are fed in
 * there and read back from the controller or the page. Settings have to outlive the session and
 * the models, which hold on to them.
 */
#include "preferences/appearancepagemodel.h"
#include "preferences/hotkeypagemodel.h"
#include "settings/localization.h"
#include "settings/themecolors.h"
#include "settingssession.h"
#include "storagetestenv.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

// The settings sit behind a pointer so that a test can replace them with load(), which stands for
// a restart over the same store. The old object is destroyed by that, so a page made on it must
// not be used afterwards.
struct SettingsEnv {
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem{LoginItem::Status::disabled};
    SilentIndicators indicators;
    NoUsageCountsSync sync;
    // Members are initialised in the order they are declared, and load() uses the four above, so
    // this one has to stay below them.
    std::unique_ptr<ASRSettings> settings = load();

    std::unique_ptr<ASRSettings> load() { return std::make_unique<ASRSettings>(defaults, loginItem, indicators, sync); }
};

// Peach belongs to the light appearance and lavender to the dark one. Choosing the palette that
// belongs to the current appearance stores an empty text, meaning "follow the appearance", while
// any other choice is stored by name. So peach is stored as "" in light and as "peach" in dark,
// though both display peach.
TEST(AppearancePage, APaletteChoiceStoresNoneForTheAppearancesOwnPalette)
{
    const struct {
        AppearanceMode appearance;
        const char *chosen;
        const char *stored;  // "theme_palette" afterwards
        const char *displayed;
    } cases[] = {
        {AppearanceMode::light, "peach", "", "peach"},
        {AppearanceMode::light, "lavender", "lavender", "lavender"},
        {AppearanceMode::dark, "lavender", "", "lavender"},
        {AppearanceMode::dark, "peach", "peach", "peach"},
        {AppearanceMode::light, "sprout", "sprout", "sprout"},
        {AppearanceMode::dark, "sprout", "sprout", "sprout"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + (c.appearance == AppearanceMode::dark ? " in dark" : " in light"));
        SettingsEnv env;
        // The appearance comes before the choice, because it decides whether the chosen palette is
        // stored by name or as empty.
        env.settings->setAppearance(c.appearance);
        AppearancePageModel page(*env.settings);
        page.choosePalette(QString::fromLatin1(c.chosen));
        EXPECT_EQ(env.defaults.object(QStringLiteral("theme_palette")).toString(), QString::fromLatin1(c.stored));
        EXPECT_EQ(page.displayedPalette(), QString::fromLatin1(c.displayed));
    }
}

TEST(AppearancePage, AFollowingPaletteFollowsTheAppearanceAndAnExplicitOneStays)
{
    SettingsEnv env;
    env.settings->setAppearance(AppearanceMode::light);
    AppearancePageModel page(*env.settings);
    page.choosePalette(QStringLiteral("peach"));
    // Peach in light is a following choice. The change to dark must show lavender by working it
    // out anew, without a write to the store, so the count of writes is noted first.
    const int writes = env.defaults.writeCount(QStringLiteral("theme_palette"));
    env.settings->setAppearance(AppearanceMode::dark);
    EXPECT_EQ(page.displayedPalette(), QStringLiteral("lavender"));
    EXPECT_EQ(env.defaults.writeCount(QStringLiteral("theme_palette")), writes);

    // In dark the same palette is an explicit choice and is stored by name, so it is still shown
    // after the return to light.
    page.choosePalette(QStringLiteral("peach"));
    env.settings->setAppearance(AppearanceMode::light);
    EXPECT_EQ(page.displayedPalette(), QStringLiteral("peach"));
    // Peach is already displayed, yet choosing it again in light matters: the stored name gives
    // way to the empty text, and the palette follows the appearance again.
    page.choosePalette(QStringLiteral("peach"));
    EXPECT_EQ(env.defaults.object(QStringLiteral("theme_palette")).toString(), QString());
    // After a restart the empty stored value still follows the appearance.
    env.settings = env.load();
    // The empty text must be read as no palette at all, not as an unknown name or a fixed choice.
    EXPECT_FALSE(env.settings->themePalette().has_value());
}

TEST(AppearancePage, AChoiceOnThePageBlendsTheThemeColoursAndAPaletteChosenElsewhereSwitchesAtOnce)
{
    SettingsEnv env;
    env.settings->setAppearance(AppearanceMode::light);
    ThemeColors colors(*env.settings);
    // The model gets the theme colours here, so that a choice on the page can start a blend. The
    // tests above leave them out.
    AppearancePageModel page(*env.settings, &colors);
    const QColor before = colors.accent();

    page.chooseAppearance(QStringLiteral("深色"));
    EXPECT_TRUE(colors.isBlending());
    // The blend starts from the colour on show, so right after the choice the accent is still the
    // old one.
    EXPECT_EQ(colors.accent(), before);
    // Runs the event loop while waiting, which lets the blend go on, and gives up after 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !colors.isBlending(); }, 5000));
    const QColor after = colors.pair(ThemeColor::accent).dark;
    // Without this check the test could pass with two equal accents and prove nothing about the
    // change.
    EXPECT_NE(after, before);
    EXPECT_EQ(colors.accent(), after);

    page.chooseAppearance(QStringLiteral("深色"));  // no change: nothing to blend
    EXPECT_FALSE(colors.isBlending());
    // This goes to the settings and not through the page. The colours must then be at their final
    // value as soon as the call returns.
    env.settings->setThemePalette(ThemePalette::sproutling);  // from elsewhere: at once
    EXPECT_FALSE(colors.isBlending());
    EXPECT_EQ(colors.accent(), colors.pair(ThemeColor::accent).dark);
}

// The session wired to the real settings, so the page's key reaches the key monitors.
struct HotkeyEnv {
    HotkeyEnv()
    {
        // The log is connected before the monitors are installed, so the line written by the first
        // installation is caught too.
        session.controller.onLog = [this](const QString &line) { logs << line; };
        session.controller.onStateChanged = [](const QString &) {};
        session.accessibility.setTrusted(true);
        // Trust and the key are set before the monitors are installed, so they start out on the
        // right Control key.
        stored.settings->setHotkeyType(HotkeyType::rightControl);
        session.controller.installHotkeyMonitors();
    }

    // The order of these members matters: the session refers to the settings, and the page to
    // both. They are built from top to bottom and destroyed the other way round.
    SettingsEnv stored;
    SettingsSession session{*stored.settings};
    VoiceInputSessionController &controller = session.controller;
    FakeModifierKeySource &keys = session.keys;
    HotkeyPageModel page{*stored.settings, controller, session.desktopRoads, session.keyBinding};
    QStringList logs;
};

TEST(HotkeyPage, AKeyHeldAcrossTheChangeNeitherFinishesNorBlocksTheNewKey)
{
    HotkeyEnv env;
    // The key source reports the key and the modifier flags now in force. A flag of Control means
    // the key went down, and 0 below means that it was released.
    env.keys.change(ModifierKey::RightControl, ModifierFlag::Control);
    ASSERT_EQ(env.controller.state(), VoiceSessionState::armed);

    env.page.setHotkeyType(QStringLiteral("左 ⌃ Control"));
    EXPECT_EQ(env.stored.defaults.object(QStringLiteral("hotkey_type")).toString(), QStringLiteral("左 ⌃ Control"));
    // The change must forget the held key. If it still counted as down, its release would end the
    // dictation, or the new key's press would be taken for a repeat.
    EXPECT_FALSE(env.controller.hotkeyDown());
    env.keys.change(ModifierKey::RightControl, 0);
    EXPECT_EQ(env.controller.state(), VoiceSessionState::armed);  // the old key's release finishes nothing

    // The session is still armed from the old key. A full press and release of the new one must be
    // seen as such, and the release is what moves the session to finalizing.
    env.keys.change(ModifierKey::LeftControl, ModifierFlag::Control);
    EXPECT_TRUE(env.controller.hotkeyDown());
    env.keys.change(ModifierKey::LeftControl, 0);
    EXPECT_EQ(env.controller.state(), VoiceSessionState::finalizing);
}

TEST(HotkeyPage, ChoosingTheSameKeyAgainReinstallsTheMonitors)
{
    HotkeyEnv env;
    // Setting up the environment has already installed the monitors for this same key, so the old
    // lines are cleared; otherwise the check for the line below would pass without a new
    // installation.
    env.logs.clear();
    const int writes = env.stored.defaults.writeCount(QStringLiteral("hotkey_type"));
    env.page.setHotkeyType(QStringLiteral("右 ⌃ Control"));
    // The same value is written once more. The choice is not dropped as unchanged, and that is
    // what makes choosing a key again a way to install the monitors anew.
    EXPECT_EQ(env.stored.defaults.writeCount(QStringLiteral("hotkey_type")), writes + 1);
    EXPECT_TRUE(env.logs.contains(QStringLiteral("hotkey: installing monitors (右⌃)")))
        << env.logs.join('\n').toStdString();
}

TEST(HotkeyPage, MenuLabelsUseTheDesktopsKeyNames)
{
    SettingsEnv env;
    SettingsSession session(*env.settings);
    const struct {
        AppInterfaceLanguage language;
        QStringList labels;
    } cases[] = {
        {AppInterfaceLanguage::english,
         {"Fn", "Right ⌘ Super", "Left ⌃ Ctrl", "Right ⌃ Ctrl", "Right ⌥ Alt", "Left ⌥ Alt"}},
        {AppInterfaceLanguage::simplifiedChinese, {"Fn", "右⌘ Super", "左⌃ Ctrl", "右⌃ Ctrl", "右⌥ Alt", "左⌥ Alt"}},
    };
    // One model serves both languages, so the labels have to be made from the current language at
    // each call and not kept from the first.
    HotkeyPageModel page(*env.settings, session.controller, session.desktopRoads, session.keyBinding);
    for (const auto &c : cases) {
        env.settings->setInterfaceLanguage(c.language);
        QStringList labels;
        for (const QVariant &option : page.keyOptions())
            labels << option.toMap().value(QStringLiteral("text")).toString();
        EXPECT_EQ(labels, c.labels);
    }
    env.settings->setHotkeyType(HotkeyType::rightOption);
    // The interface is still in Chinese from the last round of the loop, hence the Chinese short
    // label.
    EXPECT_EQ(page.shortLabel(), QStringLiteral("右⌥"));
    EXPECT_FALSE(page.showsFnHint());
    env.settings->setHotkeyType(HotkeyType::fn);
    EXPECT_EQ(page.shortLabel(), QStringLiteral("Fn"));
    // The hint belongs to the Fn key alone of the two tried here: it is off for the right Option
    // key and on for Fn.
    EXPECT_TRUE(page.showsFnHint());
}

TEST(HotkeyPage, AnUnreadableStoredKeyShowsRightControl)
{
    SettingsEnv env;
    env.defaults.setObject(QStringLiteral("hotkey_type"), QStringLiteral("Hyper"));
    // The unknown name is put into the store first and the settings are then loaded again, since
    // the object made with env was built before it was there.
    env.settings = env.load();
    env.settings->setInterfaceLanguage(AppInterfaceLanguage::english);
    SettingsSession session(*env.settings);
    HotkeyPageModel page(*env.settings, session.controller, session.desktopRoads, session.keyBinding);
    // The type is the raw stored form, which stays the same in each language, while the short
    // label below follows the interface language.
    EXPECT_EQ(page.hotkeyType(), QStringLiteral("右 ⌃ Control"));
    EXPECT_EQ(page.shortLabel(), QStringLiteral("Right ⌃"));
}

// The names desktops give a bound key: keysyms, words, bracketed accelerators. A name without a
// side is the key on both sides; the other side, a chord or another key is not the chosen key.
TEST(HotkeyPage, TheDesktopsNameOfABoundTriggerIsTheChosenKeyOrNot)
{
    // The answer depends on the name and the key together: "Control_L" names the left Control key
    // and not the right one, and "Alt_R" the right Option key and not the left. "Meta" and
    // "Super_R" both stand for the right Command key. An empty name matches nothing.
    const struct {
        const char *trigger;
        HotkeyType key;
        bool names;
    } cases[] = {
        {"Control_R", HotkeyType::rightControl, true},
        {"Right Ctrl", HotkeyType::rightControl, true},
        {"<Control_R>", HotkeyType::rightControl, true},
        {"RCtrl", HotkeyType::rightControl, true},
        {"Ctrl", HotkeyType::rightControl, true},
        {"Control_L", HotkeyType::rightControl, false},
        {"Ctrl+Alt+D", HotkeyType::rightControl, false},
        {"Control_L", HotkeyType::leftControl, true},
        {"Super_R", HotkeyType::rightCommand, true},
        {"Meta", HotkeyType::rightCommand, true},
        {"Super_L", HotkeyType::rightCommand, false},
        {"Alt_R", HotkeyType::rightOption, true},
        {"Alt_R", HotkeyType::leftOption, false},
        {"Left Alt", HotkeyType::leftOption, true},
        {"XF86Fn", HotkeyType::fn, true},
        {"F13", HotkeyType::fn, false},
        {"", HotkeyType::rightControl, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.trigger) + " as " + rawValue(c.key).toStdString());
        EXPECT_EQ(triggerNamesKey(QString::fromUtf8(c.trigger), c.key), c.names);
    }
}

// What the page says the desktop bound: nothing where nothing is bound (X11, a refusal), the
// desktop's own names while bound, and which key to press instead when that is not the chosen key,
// also after the choice changes.
TEST(HotkeyPage, ThePageShowsWhatTheDesktopBoundAndWhenItIsNotTheChosenKey)
{
    // The %1 is filled with the names the page shows, so the note and the bound trigger have to
    // agree word for word.
    const QString instead = QStringLiteral("Your desktop cannot bind Right ⌃ Ctrl on its own, so it bound %1 instead: "
                                           "use that to dictate.");
    const struct {
        const char *name;
        // Its parts are, in order, what carries the binding, the reason when there is none, and
        // the names of the bound triggers.
        KeyBindingState state;
        // The names as the page joins them. "Ctrl" bound twice is shown once, and
        // "Shift+Control_R" is left out as the twin of "Control_R". "Control_L" and "Shift_L" are
        // two separate keys and appear as "Control_L, Shift_L".
        QString trigger;
        QString note;
    } cases[] = {
        {"nothing bound", {}, {}, {}},
        {"refused", {QStringLiteral("global-shortcuts"), QStringLiteral("refused"), {}}, {}, {}},
        {"the key with its translate-mode twin",
         {QStringLiteral("sway-bindings"), {}, {QStringLiteral("Control_R"), QStringLiteral("Shift+Control_R")}},
         QStringLiteral("Control_R"),
         {}},
        {"either side for two keys",
         {QStringLiteral("kglobalaccel"), {}, {QStringLiteral("Ctrl"), QStringLiteral("Ctrl")}},
         QStringLiteral("Ctrl"),
         {}},
        {"either side", {QStringLiteral("kglobalaccel"), {}, {QStringLiteral("Ctrl")}}, QStringLiteral("Ctrl"), {}},
        {"a chord",
         {QStringLiteral("global-shortcuts"), {}, {QStringLiteral("Ctrl+Alt+D")}},
         QStringLiteral("Ctrl+Alt+D"),
         instead.arg(QStringLiteral("Ctrl+Alt+D"))},
        {"the other side",
         {QStringLiteral("sway-bindings"), {}, {QStringLiteral("Control_L"), QStringLiteral("Shift_L")}},
         QStringLiteral("Control_L, Shift_L"),
         instead.arg(QStringLiteral("Control_L, Shift_L"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsEnv env;
        env.settings->setInterfaceLanguage(AppInterfaceLanguage::english);
        env.settings->setHotkeyType(HotkeyType::rightControl);
        SettingsSession session(*env.settings);
        HotkeyPageModel page(*env.settings, session.controller, session.desktopRoads, session.keyBinding);
        QSignalSpy changed(&page, &HotkeyPageModel::bindingChanged);
        // Emitting the key source's signal plays the part of the desktop's answer, so no real
        // desktop is needed.
        emit session.keys.bindingChanged(c.state);
        EXPECT_EQ(page.boundTrigger(), c.trigger);
        EXPECT_EQ(page.bindingNote(), c.note);
        // A signal is expected exactly when the state differs from the empty one the page began
        // with. A refusal therefore raises it, although both texts stay empty.
        EXPECT_EQ(changed.isEmpty(), c.state == KeyBindingState{});
    }
}

TEST(HotkeyPage, APageMadeAfterTheDesktopAnsweredShowsTheAnswerAndFollowsTheChoice)
{
    SettingsEnv env;
    env.settings->setInterfaceLanguage(AppInterfaceLanguage::english);
    env.settings->setHotkeyType(HotkeyType::leftControl);
    SettingsSession session(*env.settings);
    // The answer comes before the page exists, and no second one follows. The page has to take it
    // from what the session kept, or it would show nothing.
    emit session.keys.bindingChanged({QStringLiteral("sway-bindings"), {}, {QStringLiteral("Control_L")}});

    HotkeyPageModel page(*env.settings, session.controller, session.desktopRoads, session.keyBinding);
    EXPECT_EQ(page.boundTrigger(), QStringLiteral("Control_L"));
    // The bound key is the chosen left Control, so there is nothing to explain.
    EXPECT_EQ(page.bindingNote(), QString());
    QSignalSpy changed(&page, &HotkeyPageModel::bindingChanged);
    // The desktop's answer is still "Control_L", but the choice is now another key. The change of
    // settings alone must raise the signal and bring up the note, which names the newly chosen
    // key.
    env.settings->setHotkeyType(HotkeyType::rightOption);  // until the desktop binds the new key
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(page.bindingNote().contains(QStringLiteral("Right ⌥ Alt"))) << page.bindingNote().toStdString();
}

// Under sway the translator's double Super would have taken both Super keys from the window
// manager: the page says why it is left unbound, only there and only for that key.
TEST(HotkeyPage, UnderSwayThePageSaysWhyTheTranslatorsDoubleSuperIsNotBound)
{
    // The expected note is fetched from the localisation, so a new wording does not break the
    // comparison.
    const QString kept = localizedText(QStringLiteral("hotkey.translator_super_kept"), AppSupportedLocale::en);
    // The first case meets all three conditions: sway, double Super and the translator on. The
    // others each change one of them, and that has to be enough to leave the note empty.
    const struct {
        const char *name;
        QString carrier;
        TranslatorHotkeyType translatorKey;
        bool translatorOn;
        QString note;
    } cases[] = {
        {"sway, double Super", QStringLiteral("sway-bindings"), TranslatorHotkeyType::doubleCmd, true, kept},
        {"sway, translator off", QStringLiteral("sway-bindings"), TranslatorHotkeyType::doubleCmd, false, {}},
        {"sway, double Shift", QStringLiteral("sway-bindings"), TranslatorHotkeyType::doubleShift, true, {}},
        {"portal, double Super", QStringLiteral("global-shortcuts"), TranslatorHotkeyType::doubleCmd, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsEnv env;
        env.settings->setInterfaceLanguage(AppInterfaceLanguage::english);
        env.settings->setTranslatorHotkey(c.translatorKey);
        env.settings->setTranslatorEnabled(c.translatorOn);
        SettingsSession session(*env.settings);
        HotkeyPageModel page(*env.settings, session.controller, session.desktopRoads, session.keyBinding);
        // The dictation key itself is bound as chosen in each case, so the carrier is the one
        // thing about the binding that differs.
        emit session.keys.bindingChanged({c.carrier, {}, {QStringLiteral("Control_R")}});
        EXPECT_EQ(page.translatorKeyNote(), c.note);
    }
    // The name of the text does not contain "sway", so this fails if the lookup finds no text and
    // gives back the name or nothing. Otherwise the first case could pass by comparing two useless
    // values.
    EXPECT_TRUE(kept.contains(QStringLiteral("sway"))) << kept.toStdString();
}

}  // namespace
}  // namespace parlendo::test
