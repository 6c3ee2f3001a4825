#include "platform/keyinjection/keyinjector.h"
#include "platform/keyinjection/keysequence.h"
#include "platform/keyinjection/sparekeycodes.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(ChordEvents, HeldModifiersAreReleasedBeforeTheChordAndPressedAgainInReverse)
{
    // Right Control (the hotkey) and Left Shift held; Ctrl+V sent.
    const std::vector<KeyEvent> chord{{105, false}, {50, false}, {37, true}, {55, true}, {55, false}, {37, false}};
    EXPECT_EQ(chordEvents({105, 50}, {37, 55}), chord);
    const std::vector<KeyEvent> again{{50, true}, {105, true}};
    EXPECT_EQ(pressAgainEvents({105, 50}), again);
}

TEST(ChordEvents, NothingHeldIsJustTheChord)
{
    const std::vector<KeyEvent> expected{{22, true}, {22, false}};
    EXPECT_EQ(chordEvents({}, {22}), expected);
}

constexpr unsigned long kFullStop = 0x1003002;  // 。
constexpr unsigned long kComma = 0x100ff0c;     // ，
constexpr unsigned long kCapitalA = 0x41;

// A stopped target reads a key's character only when it wakes: a spare keeps what it carried until
// a later text needs it, and no spare carries two characters of one text.
TEST(SpareKeycodes, NoSpareCarriesTwoCharactersOfOneText)
{
    SpareKeycodes spares;
    spares.reset({255, 254});
    const auto first = spares.lease(kFullStop);
    const auto again = spares.lease(kFullStop);
    const auto second = spares.lease(kComma);
    ASSERT_TRUE(first && again && second);
    EXPECT_EQ(first->keycode, 255u);
    EXPECT_TRUE(first->remap);
    EXPECT_EQ(again->keycode, 255u);  // the same character, the same spare
    EXPECT_FALSE(again->remap);
    EXPECT_EQ(second->keycode, 254u);
    EXPECT_FALSE(spares.lease(kCapitalA));  // a third character: no spare left in this text
    EXPECT_EQ(spares.borrowed(), (std::map<unsigned, unsigned long>{{255, kFullStop}, {254, kComma}}));
}

TEST(SpareKeycodes, ALaterTextKeepsWhatItFindsAndTakesTheSpareBorrowedLongestAgo)
{
    SpareKeycodes spares;
    spares.reset({255, 254});
    ASSERT_TRUE(spares.lease(kFullStop));
    ASSERT_TRUE(spares.lease(kComma));
    spares.startText();
    const auto comma = spares.lease(kComma);
    ASSERT_TRUE(comma);
    EXPECT_EQ(comma->keycode, 254u);
    EXPECT_FALSE(comma->remap);
    const auto capital = spares.lease(kCapitalA);
    ASSERT_TRUE(capital);
    EXPECT_EQ(capital->keycode, 255u);
    EXPECT_TRUE(capital->remap);
    EXPECT_EQ(spares.borrowed(), (std::map<unsigned, unsigned long>{{255, kCapitalA}, {254, kComma}}));
}

TEST(TerminalClass, KnownTerminalsAreToldByClassWhateverTheCase)
{
    EXPECT_TRUE(isKnownTerminalClass(QStringLiteral("XTerm")));
    EXPECT_TRUE(isKnownTerminalClass(QStringLiteral("kitty")));
    EXPECT_FALSE(isKnownTerminalClass(QStringLiteral("Gedit")));
    EXPECT_FALSE(isKnownTerminalClass(QString()));
}

}  // namespace
}  // namespace parlendo
