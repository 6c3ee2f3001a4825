// The keyboard typewriter of the real parlendoai, typing into xterms key by key, against what a
// user does while it types: the hotkey pressed again and let go in the middle of the typing, a
// target too busy to read its keys until long after the commit, and the focus moved to another
// window.
#include "dictationrig.h"
#include "terminalwindow.h"

#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

namespace parlendo {
namespace {

using test::DictationRig;
using WindowManager = DictationRig::WindowManager;

constexpr unsigned kRightControl = 105;
constexpr unsigned kLetterA = 38;

const QString kTypedCommit = QStringLiteral("键盘路径完成(typewriter=true) → committed");
const QString kTypingStopped = QStringLiteral("typeTextViaKeyboard 焦点已离开录音开始时的应用，停止打字");

struct DesktopCase {
    const char *name;
    WindowManager windowManager;
};

std::string caseName(const testing::TestParamInfo<DesktopCase> &info) { return info.param.name; }

const auto kDesktops = testing::Values(DesktopCase{"NoWindowManager", WindowManager::none},
                                       DesktopCase{"Openbox", WindowManager::openbox});

// An xterm offers no accessibility, so the typewriter types into it key by key; the program
// inside records every byte.
class Xterm : public test::TerminalWindow {
public:
    explicit Xterm(const QString &title) : TerminalWindow(Kind::xterm, title) {}
    // Waits until the program got something beyond `before`: the typing has begun (or is over).
    bool awaitMoreThan(const QByteArray &before) const
    {
        return QTest::qWaitFor([&] { return output().size() > before.size(); }, DictationRig::kWaitMs);
    }
};

class HotkeyDuringTheTyping : public testing::TestWithParam<DesktopCase> {};

// The user pressed the hotkey again while the text was being typed and let go of it before the
// typing ended: our re-press of it around a character outlived the user's hold, and every key
// afterwards went out with Control (an 'a' became ^A).
TEST_P(HotkeyDuringTheTyping, RightControlEndsUpUpAndALaterKeyIsPlain)
{
    const QString title = QStringLiteral("parlendo-typing-target");
    DictationRig rig({GetParam().windowManager, true});
    Xterm target(title);
    ASSERT_TRUE(target.isReady());
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusWindow(title));
    const int commitsBefore = rig.count(kTypedCommit);

    ASSERT_TRUE(rig.speak(DictationRig::englishWav()));
    ASSERT_TRUE(target.awaitMoreThan({}));
    test::pressKeycode(kRightControl, true);
    // Held while at least one more character arrives, unless the typing is over by then.
    const QByteArray whilePressed = target.output();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return target.output().size() > whilePressed.size() || rig.count(kTypedCommit) > commitsBefore; },
        DictationRig::kWaitMs));
    test::pressKeycode(kRightControl, false);
    ASSERT_TRUE(rig.waitForCount(kTypedCommit, commitsBefore + 1)) << qPrintable(rig.app().output());

    EXPECT_TRUE(QTest::qWaitFor([] { return !test::isKeyDown(kRightControl); }, DictationRig::kWaitMs));
    // Whatever the second press started has settled once no record stream is left.
    ASSERT_TRUE(QTest::qWaitFor([] { return test::recordStreams() == 0; }, DictationRig::kWaitMs));
    const QByteArray dictated = DictationRig::kDictatedText.toUtf8();
    EXPECT_TRUE(target.awaitOutput(dictated, DictationRig::kWaitMs)) << target.output().toHex().toStdString();
    test::pressKeycode(kLetterA, true);
    test::pressKeycode(kLetterA, false);
    EXPECT_TRUE(target.awaitOutput(dictated + "a", DictationRig::kWaitMs)) << target.output().toHex().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, HotkeyDuringTheTyping, kDesktops, caseName);

class StoppedTarget : public testing::TestWithParam<DesktopCase> {};

// A target that reads its keys only after the commit looks each key up in the keymap as it is
// then: characters typed on borrowed keycodes were lost once the keymap had been put back.
TEST_P(StoppedTarget, GetsTheWholeTextOnceItRunsAgain)
{
    const QString title = QStringLiteral("parlendo-typing-stopped");
    DictationRig rig({GetParam().windowManager, true});
    Xterm terminal(title);
    ASSERT_TRUE(terminal.isReady());
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusWindow(title));
    const int commitsBefore = rig.count(kTypedCommit);

    ASSERT_EQ(::kill(pid_t(terminal.pid()), SIGSTOP), 0);
    const bool spoken = rig.speak(DictationRig::englishWav());
    const bool committed = rig.waitForCount(kTypedCommit, commitsBefore + 1);
    ASSERT_EQ(::kill(pid_t(terminal.pid()), SIGCONT), 0);
    ASSERT_TRUE(spoken);
    ASSERT_TRUE(committed) << qPrintable(rig.app().output());

    const QByteArray dictated = DictationRig::kDictatedText.toUtf8();
    EXPECT_TRUE(terminal.awaitOutput(dictated, DictationRig::kWaitMs)) << terminal.output().toHex().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, StoppedTarget, kDesktops, caseName);

class FocusMovedDuringTheTyping : public testing::TestWithParam<DesktopCase> {};

// The focus moved to another window while the text was being typed: no character may reach it.
TEST_P(FocusMovedDuringTheTyping, TheOtherWindowGetsNoCharacter)
{
    const QString title = QStringLiteral("parlendo-typing-target");
    const QString otherTitle = QStringLiteral("parlendo-typing-other");
    DictationRig rig({GetParam().windowManager, true});
    Xterm target(title);
    Xterm other(otherTitle);
    ASSERT_TRUE(target.isReady() && other.isReady());
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusWindow(title));
    const int endsBefore = rig.count(kTypedCommit) + rig.count(kTypingStopped);

    ASSERT_TRUE(rig.speak(DictationRig::englishWav()));
    ASSERT_TRUE(target.awaitMoreThan({}));
    ASSERT_TRUE(rig.focusWindow(otherTitle));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.count(kTypedCommit) + rig.count(kTypingStopped) > endsBefore; },
                                DictationRig::kWaitMs))
        << qPrintable(rig.app().output());

    // The user's key after all of ours: once it shows, anything we sent would have too.
    test::pressKeycode(kLetterA, true);
    test::pressKeycode(kLetterA, false);
    EXPECT_TRUE(other.awaitOutput("a", DictationRig::kWaitMs)) << other.output().toHex().toStdString();
    EXPECT_TRUE(DictationRig::kDictatedText.toUtf8().startsWith(target.output()))
        << target.output().toHex().toStdString();
    EXPECT_FALSE(test::isKeyDown(kRightControl));
}

INSTANTIATE_TEST_SUITE_P(Desktops, FocusMovedDuringTheTyping, kDesktops, caseName);

}  // namespace
}  // namespace parlendo
