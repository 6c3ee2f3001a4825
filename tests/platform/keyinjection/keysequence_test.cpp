#include "platform/keyinjection/keyinjector.h"
#include "platform/keyinjection/keysequence.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(ChordEvents, HeldModifiersAreReleasedAroundTheChordAndPressedAgain)
{
    // Right Control (the hotkey) and Left Shift held; Ctrl+V sent.
    const std::vector<KeyEvent> events = chordEvents({105, 50}, {37, 55});
    const std::vector<KeyEvent> expected{{105, false}, {50, false}, {37, true}, {55, true},
                                         {55, false},  {37, false}, {50, true}, {105, true}};
    EXPECT_EQ(events, expected);
}

TEST(ChordEvents, NothingHeldIsJustTheChord)
{
    const std::vector<KeyEvent> expected{{22, true}, {22, false}};
    EXPECT_EQ(chordEvents({}, {22}), expected);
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
