#include "platform/keyinjection/linux/xtestkeyinjector.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace parlendo {
namespace {

constexpr unsigned kControlR = 105;
constexpr unsigned kShiftL = 50;
constexpr unsigned kLetterA = 38;

// Another X client typing: XTest keys go through the server like a real keyboard's.
class Typist {
public:
    Typist() : m_display(XOpenDisplay(nullptr), XCloseDisplay) {}
    bool isConnected() const { return m_display != nullptr; }
    void key(unsigned keycode, bool press)
    {
        XTestFakeKeyEvent(m_display.get(), keycode, press ? True : False, CurrentTime);
        XFlush(m_display.get());
    }

private:
    std::unique_ptr<Display, int (*)(Display *)> m_display;
};

class XInput2ModifierKeySourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(typist.isConnected());
        const Result<void> started = source.start();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().logText());
    }

    // The next change, or {0, 0} when none comes within the wait.
    std::pair<quint16, quint64> nextChange()
    {
        if (spy.isEmpty() && !spy.wait(5000))
            return {0, 0};
        const QList<QVariant> args = spy.takeFirst();
        return {args.at(0).value<quint16>(), args.at(1).value<quint64>()};
    }

    Typist typist;
    XInput2ModifierKeySource source;
    QSignalSpy spy{&source, &ModifierKeySource::modifiersChanged};
};

TEST_F(XInput2ModifierKeySourceTest, RightControlPressAndReleaseFromAnotherClient)
{
    typist.key(kControlR, true);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, ModifierFlag::Control));
    typist.key(kControlR, false);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, quint64{0}));
}

TEST_F(XInput2ModifierKeySourceTest, ShiftHeldBeforeTheHotkeyShowsInItsFlags)
{
    typist.key(kShiftL, true);
    typist.key(kLetterA, true);  // not a modifier: no change reported
    typist.key(kLetterA, false);
    typist.key(kControlR, true);
    typist.key(kControlR, false);
    typist.key(kShiftL, false);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::LeftShift, ModifierFlag::Shift));
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, ModifierFlag::Shift | ModifierFlag::Control));
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, ModifierFlag::Shift));
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::LeftShift, quint64{0}));
}

TEST_F(XInput2ModifierKeySourceTest, StoppedSourceReportsNothingUntilStartedAgain)
{
    source.stop();
    EXPECT_FALSE(source.isRunning());
    typist.key(kControlR, true);
    typist.key(kControlR, false);
    EXPECT_FALSE(spy.wait(300));

    ASSERT_TRUE(source.start().ok());
    typist.key(kControlR, true);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, ModifierFlag::Control));
    typist.key(kControlR, false);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, quint64{0}));
}

TEST_F(XInput2ModifierKeySourceTest, OtherKeysArePressesWithoutIdentityAndStampTheEventTime)
{
    QSignalSpy presses(&source, &ModifierKeySource::keyPressed);
    EXPECT_EQ(source.lastEventTime(), 0u);
    typist.key(kLetterA, true);
    ASSERT_TRUE(presses.wait(5000));
    EXPECT_TRUE(presses.first().isEmpty());  // the signal carries no key
    const quint32 pressTime = source.lastEventTime();
    EXPECT_GT(pressTime, 0u);
    typist.key(kLetterA, false);  // a release is no press
    typist.key(kControlR, true);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, ModifierFlag::Control));
    typist.key(kControlR, false);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, quint64{0}));
    EXPECT_EQ(presses.size(), 1);
    EXPECT_GE(source.lastEventTime(), pressTime);
}

// Our injector releases the held hotkey around each typed key and presses it again; those edges
// started a second session once the first had committed.
TEST_F(XInput2ModifierKeySourceTest, KeysOurInjectorSendsAreNoHotkeyEdges)
{
    typist.key(kControlR, true);  // the user holds the hotkey
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, ModifierFlag::Control));

    XTestKeyInjector injector;
    ASSERT_TRUE(injector.typeCharacter(QStringLiteral("a"), {}).ok());
    ASSERT_TRUE(injector.postPaste(PasteChord::controlShift, {}).ok());
    // The user's next key: everything sent before it has arrived by the time it does.
    typist.key(kShiftL, true);
    typist.key(kShiftL, false);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::LeftShift, ModifierFlag::Shift | ModifierFlag::Control));
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::LeftShift, ModifierFlag::Control));
    typist.key(kControlR, false);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::RightControl, quint64{0}));
}

// Keys our injector sent while no source listened (a commit before the hotkey was installed)
// were still expected once a source started, and the user's own press of that key was taken for
// one of ours.
TEST_F(XInput2ModifierKeySourceTest, KeysSentBeforeTheSourceStartedHideNoKeyOfTheUser)
{
    source.stop();
    XTestKeyInjector injector;
    ASSERT_TRUE(injector.postPaste(PasteChord::controlShift, {}).ok());
    ASSERT_TRUE(source.start().ok());

    typist.key(kShiftL, true);
    typist.key(kShiftL, false);
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::LeftShift, ModifierFlag::Shift));
    EXPECT_EQ(nextChange(), std::make_pair(ModifierKey::LeftShift, quint64{0}));
}

}  // namespace
}  // namespace parlendo
