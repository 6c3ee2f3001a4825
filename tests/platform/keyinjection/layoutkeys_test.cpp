/*
 * Checks how LayoutKeys turns a keysym into an evdev key code and a Shift flag, using keymaps
 * built from the XKB default environment variables. A table runs the lookup over a US and a German
 * layout, and a separate test expects null for text that is no keymap.
 */
#include "platform/keyinjection/kwin/layoutkeys.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace parlendo {
namespace {

std::unique_ptr<LayoutKeys> layoutNamed(const QByteArray &layout)
{
    // libxkbcommon takes its defaults from these variables. All five are set or cleared before the
    // keymap is built, so the settings of the machine running the test cannot change the result.
    qputenv("XKB_DEFAULT_RULES", "evdev");
    qputenv("XKB_DEFAULT_MODEL", "pc105");
    qputenv("XKB_DEFAULT_LAYOUT", layout);
    qunsetenv("XKB_DEFAULT_VARIANT");
    qunsetenv("XKB_DEFAULT_OPTIONS");
    return LayoutKeys::fromDefaults();
}

TEST(LayoutKeys, FindsTheKeyAndShiftThatGiveAKeysym)
{
    struct Case {
        const char *name;
        QByteArray layout;
        std::uint32_t keysym;
        std::optional<std::uint32_t> code;
        bool shifted;
    };
    // Evdev codes name key positions after the US layout: German swaps y and z, so z is expected
    // at KEY_Y.
    const Case cases[] = {
        {"a plain letter", "us", XKB_KEY_a, KEY_A, false},
        {"a capital takes Shift", "us", XKB_KEY_A, KEY_A, true},
        {"a digit row symbol", "us", XKB_KEY_exclam, KEY_1, true},
        {"a digit from the main row, not the keypad", "us", XKB_KEY_1, KEY_1, false},
        {"the Return key", "us", XKB_KEY_Return, KEY_ENTER, false},
        {"the letter on another key in another layout", "de", XKB_KEY_z, KEY_Y, false},
        {"a letter only AltGr reaches", "de", XKB_KEY_at, std::nullopt, false},
        {"an accented letter the layout lacks", "us", XKB_KEY_eacute, std::nullopt, false},
        {"a CJK character", "us", 0x1004f60 /* 你 */, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<LayoutKeys> keys = layoutNamed(c.layout);
        ASSERT_NE(keys, nullptr);
        const std::optional<LayoutKeys::Key> key = keys->keyFor(c.keysym);
        // Stops here when just one side has a key; where both have none, the shifted column is not
        // compared.
        ASSERT_EQ(key.has_value(), c.code.has_value());
        if (key) {
            EXPECT_EQ(key->evdevCode, *c.code);
            EXPECT_EQ(key->shifted, c.shifted);
        }
    }
}

TEST(LayoutKeys, RefusesTextThatIsNoKeymap) { EXPECT_EQ(LayoutKeys::fromKeymapText("xkb_keymap { nonsense"), nullptr); }

}  // namespace
}  // namespace parlendo
