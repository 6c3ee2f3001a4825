// The keys a shortcut-binding key source is asked to bind follow the user's choices.
#include "app/chosenhotkeys.h"
#include "app/fake/appdoubles.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/usagecountssync.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(ChosenHotkeys, TheSourceBindsTheHotkeyAndTheTranslatorsKeyOnlyWhileTheTranslatorIsOn)
{
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    RecordingIndicatorsHide indicators;
    NoUsageCountsSync usageSync;
    ASRSettings settings{defaults, loginItem, indicators, usageSync};
    FakeModifierKeySource keys;
    settings.setHotkeyType(HotkeyType::rightControl);
    settings.setTranslatorHotkey(TranslatorHotkeyType::doubleControl);
    settings.setTranslatorEnabled(true);

    watchChosenHotkeys(settings, keys);
    // Right Control is both the hotkey and half of the translator's double Control, yet it is
    // listed once: the hotkey comes first, then only the key still missing. QList equality also
    // checks this order.
    EXPECT_EQ(keys.watchedKeys(), (QList<quint16>{ModifierKey::RightControl, ModifierKey::LeftControl}));

    // watchChosenHotkeys is not called again: the changed settings alone must reach the key
    // source. Fn and double Shift share no key, so three are bound.
    settings.setHotkeyType(HotkeyType::fn);
    settings.setTranslatorHotkey(TranslatorHotkeyType::doubleShift);
    EXPECT_EQ(keys.watchedKeys(),
              (QList<quint16>{ModifierKey::Function, ModifierKey::LeftShift, ModifierKey::RightShift}));

    // The translator's choice stays at double Shift; switching the translator off is enough to
    // release both Shift keys.
    settings.setTranslatorEnabled(false);
    EXPECT_EQ(keys.watchedKeys(), QList<quint16>{ModifierKey::Function});
}

// Binding both Super keys for the translator under sway took them from sway's own shortcuts.
TEST(ChosenHotkeys, UnderSwayTheTranslatorsDoubleSuperIsLeftToTheWindowManager)
{
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    RecordingIndicatorsHide indicators;
    NoUsageCountsSync usageSync;
    ASRSettings settings{defaults, loginItem, indicators, usageSync};
    FakeModifierKeySource keys;
    settings.setHotkeyType(HotkeyType::rightControl);
    settings.setTranslatorHotkey(TranslatorHotkeyType::doubleCmd);
    settings.setTranslatorEnabled(true);

    FakeDesktopSessionProbe sway(describeSession({DesktopFamily::wlroots, FamilyEvidence::swaySocket}));
    // Detection runs before the watch starts, so this part covers a session that is already known.
    sway.detect();
    watchChosenHotkeys(settings, keys, &sway);
    // Both Super keys of the double press are left out, while the dictation hotkey stays bound.
    EXPECT_EQ(keys.watchedKeys(), QList<quint16>{ModifierKey::RightControl});
    settings.setTranslatorHotkey(TranslatorHotkeyType::doubleOption);
    EXPECT_EQ(keys.watchedKeys(),
              (QList<quint16>{ModifierKey::RightControl, ModifierKey::LeftOption, ModifierKey::RightOption}));
    // For double Option the flag makes no difference: passing false gives the same list as the
    // watch under sway. With double Super below, false keeps the two keys that the watch left out.
    EXPECT_EQ(chosenHotkeys(settings, false), keys.watchedKeys());
    settings.setTranslatorHotkey(TranslatorHotkeyType::doubleCmd);
    EXPECT_EQ(chosenHotkeys(settings, false),
              (QList<quint16>{ModifierKey::RightControl, ModifierKey::RightCommand, ModifierKey::LeftCommand}));

    // Before the session is known a sway socket decides, so sway never binds Super even briefly;
    // a session found to be another desktop gets the key once it is known.
    qputenv("SWAYSOCK", "/run/user/0/sway-ipc.sock");
    FakeModifierKeySource early;
    FakeDesktopSessionProbe gnome(describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus}));
    // This probe has not detected anything yet, so the environment variable decides.
    watchChosenHotkeys(settings, early, &gnome);
    // Removed right after the call, so it cannot leak into other tests.
    qunsetenv("SWAYSOCK");
    EXPECT_EQ(early.watchedKeys(), QList<quint16>{ModifierKey::RightControl});
    // Detection reports GNOME, and the running watch must bind again by itself: the list grows
    // from one key to three.
    gnome.detect();
    EXPECT_EQ(early.watchedKeys(),
              (QList<quint16>{ModifierKey::RightControl, ModifierKey::RightCommand, ModifierKey::LeftCommand}));
}

}  // namespace
}  // namespace parlendo
