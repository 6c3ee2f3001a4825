/*
 * Checks how SessionKeyInjector chooses between the X11 road it is built with and the road given
 * to enterWaylandSession(). Before that call keys take the X11 road; after it, the callback from
 * the constructor is asked anew, so flipping x11WindowFocused sends the next key of the same
 * injector elsewhere. The roads are fakes that record their calls, and those records show which
 * road was taken. The naming tests follow the same switch for the window's class and for whether
 * it counts as unnamed.
 */
#include "platform/keyinjection/fake/fakekeyinjector.h"
#include "platform/keyinjection/sessionkeyinjector.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

class SessionKeyInjectorTest : public ::testing::Test {
protected:
    SessionKeyInjectorTest()
    {
        auto road = std::make_unique<FakeKeyInjector>();
        road->windowClass = QStringLiteral("XTerm");
        // Ownership moves to the injector on the next line; this plain pointer stays for reading
        // the record and is valid as long as the injector keeps the road.
        x11 = road.get();
        keys = std::make_unique<SessionKeyInjector>(std::move(road), [this] { return x11WindowFocused; });
    }

    FakeKeyInjector *x11 = nullptr;
    bool x11WindowFocused = false;
    // Declared last and so destroyed first, while the flag its callback reads still exists.
    std::unique_ptr<SessionKeyInjector> keys;
};

TEST_F(SessionKeyInjectorTest, UntilAWaylandSessionIsKnownKeysTakeTheX11Road)
{
    // x11WindowFocused is false here, yet the X11 road is taken: the flag does not count before a
    // Wayland session is entered.
    ASSERT_TRUE(keys->typeCharacter(QStringLiteral("a"), {}).ok());
    ASSERT_TRUE(keys->postPaste(PasteChord::control, {}).ok());
    EXPECT_EQ(x11->events, (QStringList{QStringLiteral("type a"), QStringLiteral("paste ctrl+v")}));
    EXPECT_EQ(keys->focusedWindowClass(), QStringLiteral("XTerm"));
}

TEST_F(SessionKeyInjectorTest, WithoutAWaylandRoadOnlyX11WindowsGetKeys)
{
    // A null road means a Wayland session without a way to send keys to native windows.
    keys->enterWaylandSession(nullptr);
    // All three calls are made while the table is built, so the check for an empty X11 record
    // further down covers each of them.
    const std::vector<std::pair<const char *, Result<void>>> calls{
        {"paste", keys->postPaste(PasteChord::control, {})},
        {"backspace", keys->postBackspace()},
        {"type", keys->typeCharacter(QStringLiteral("a"), {})},
    };
    for (const auto &[name, result] : calls) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, SessionKeyInjector::kNoRoad);
    }
    EXPECT_FALSE(keys->canType(QStringLiteral("a")));
    EXPECT_EQ(keys->focusedWindowClass(), std::nullopt);
    EXPECT_TRUE(x11->events.isEmpty());

    x11WindowFocused = true;  // an X11 window under XWayland
    EXPECT_TRUE(keys->postBackspace().ok());
    EXPECT_EQ(x11->events, QStringList{QStringLiteral("backspace")});
}

TEST_F(SessionKeyInjectorTest, NativeWindowsGetTheWaylandRoadAndX11WindowsTheX11One)
{
    auto road = std::make_unique<FakeKeyInjector>();
    // Only the Wayland road refuses this character, so the answer of canType() tells which road
    // was asked.
    road->untypeable = {QStringLiteral("你")};
    FakeKeyInjector *wayland = road.get();
    keys->enterWaylandSession(std::move(road));

    ASSERT_TRUE(keys->postPaste(PasteChord::controlShift, {}).ok());
    EXPECT_FALSE(keys->canType(QStringLiteral("你")));
    EXPECT_EQ(wayland->events, QStringList{QStringLiteral("paste ctrl+shift+v")});

    x11WindowFocused = true;
    EXPECT_TRUE(keys->canType(QStringLiteral("你")));
    ASSERT_TRUE(keys->typeCharacter(QStringLiteral("你"), {}).ok());
    EXPECT_EQ(x11->events, QStringList{QStringLiteral("type 你")});
    // The Wayland record still holds just the paste, so the character went to one road and not to
    // both.
    EXPECT_EQ(wayland->events, QStringList{QStringLiteral("paste ctrl+shift+v")});
}

// A Wayland road cannot tell which window it types into; the session's name for the application
// in front stands in, so a terminal there gets its paste chord. An X11 window keeps its WM_CLASS.
TEST_F(SessionKeyInjectorTest, ANativeWindowTakesTheSessionsNameOfTheApplicationInFront)
{
    keys->enterWaylandSession(std::make_unique<FakeKeyInjector>(), [] { return QStringLiteral("foot"); });
    EXPECT_EQ(keys->focusedWindowClass(), QStringLiteral("foot"));

    x11WindowFocused = true;
    EXPECT_EQ(keys->focusedWindowClass(), QStringLiteral("XTerm"));
}

// Where only accessibility names windows (GNOME), a native window it cannot name is one that
// exposes none; where the compositor names every window, nothing is told of one it did not name.
TEST_F(SessionKeyInjectorTest, ANativeWindowIsUnnamedOnlyWhereAccessibilityAloneNamesWindows)
{
    // The callbacks below capture this by reference, so a change here shows at the next question
    // without entering the session again.
    std::optional<QString> front;
    keys->enterWaylandSession(
        std::make_unique<FakeKeyInjector>(), [&] { return front; }, SessionKeyInjector::FrontNaming::accessibilityOnly);
    EXPECT_TRUE(keys->focusedWindowIsUnnamed());
    front = QStringLiteral("org.gnome.TextEditor");
    EXPECT_FALSE(keys->focusedWindowIsUnnamed());
    // With no name in front again, only the X11 focus can make the next answer false.
    front.reset();
    x11WindowFocused = true;
    EXPECT_FALSE(keys->focusedWindowIsUnnamed());

    x11WindowFocused = false;
    // Entering a session again replaces the road and the naming rule. The front is still empty, so
    // the changed answer comes from the rule alone.
    keys->enterWaylandSession(
        std::make_unique<FakeKeyInjector>(), [&] { return front; }, SessionKeyInjector::FrontNaming::compositor);
    EXPECT_FALSE(keys->focusedWindowIsUnnamed());
}

}  // namespace
}  // namespace parlendo
