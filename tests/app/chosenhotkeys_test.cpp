// The keys a shortcut-binding key source is asked to bind follow the user's choices.
#include "app/chosenhotkeys.h"
#include "app/fake/appdoubles.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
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
    EXPECT_EQ(keys.watchedKeys(), (QList<quint16>{ModifierKey::RightControl, ModifierKey::LeftControl}));

    settings.setHotkeyType(HotkeyType::fn);
    settings.setTranslatorHotkey(TranslatorHotkeyType::doubleShift);
    EXPECT_EQ(keys.watchedKeys(),
              (QList<quint16>{ModifierKey::Function, ModifierKey::LeftShift, ModifierKey::RightShift}));

    settings.setTranslatorEnabled(false);
    EXPECT_EQ(keys.watchedKeys(), QList<quint16>{ModifierKey::Function});
}

}  // namespace
}  // namespace parlendo
