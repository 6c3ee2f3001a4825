// Text in the right place, exactly once, with the real parlendoai: a target window that names no
// process and a focus that moves to another window before the insertion, and targets that stop
// answering (SIGSTOP) between the press and the insertion and resume after the app gave up.
#include "dictationrig.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace parlendo {
namespace {

using test::clipboardAs;
using test::DictationRig;
using test::GtkTextWindow;
using test::HelperProcess;
using test::removeWindowProperty;
using WindowManager = DictationRig::WindowManager;

const QString kTarget = QStringLiteral("parlendo-insertion-target");
const QString kOther = QStringLiteral("parlendo-insertion-other");
const QString kFieldText = QStringLiteral("hello field");
const QString kPid = QStringLiteral("_NET_WM_PID");
const QString kClipboardCommit = QStringLiteral("剪贴板兜底完成 → committed");

QString dictatedOnClipboard() { return QString::fromUtf8(clipboardAs(QStringLiteral("UTF8_STRING"))); }

// Waits until the field shows the dictated text, then checks it shows it once.
testing::AssertionResult holdsTheDictationOnce(GtkTextWindow &target)
{
    std::optional<QString> text;
    if (!QTest::qWaitFor([&] { return (text = target.currentText()) && text->contains(DictationRig::kDictatedText); },
                         DictationRig::kWaitMs))
        return testing::AssertionFailure() << qPrintable(text.value_or(QStringLiteral("(no answer)")));
    if (const qsizetype count = text->count(DictationRig::kDictatedText); count != 1)
        return testing::AssertionFailure() << "the dictated text shows " << count << " times: " << qPrintable(*text);
    return testing::AssertionSuccess();
}

// Stops a process for as long as it lives, and lets it go on when dropped.
class Stopped {
public:
    explicit Stopped(qint64 pid) : m_pid(pid) { ::kill(pid_t(m_pid), SIGSTOP); }
    ~Stopped() { resume(); }
    void resume()
    {
        if (std::exchange(m_stopped, false))
            ::kill(pid_t(m_pid), SIGCONT);
    }

private:
    qint64 m_pid;
    bool m_stopped = true;
};

struct TargetCase {
    const char *name;
    WindowManager windowManager;
    bool typewriter;
    bool otherHasPid;  // the window focus moves to names its process
};

std::string caseName(const testing::TestParamInfo<TargetCase> &info) { return info.param.name; }

class WindowWithoutAProcessId : public testing::TestWithParam<TargetCase> {};

// Focus moved from a window that names no process to another window before the insertion: the
// app used to give the unknown window the benefit of the doubt and pasted over the other
// application's text.
TEST_P(WindowWithoutAProcessId, FocusMovedToAnotherWindowLeavesTheTextOnTheClipboard)
{
    const TargetCase road = GetParam();
    DictationRig rig({road.windowManager, road.typewriter});
    GtkTextWindow target(kTarget, GtkTextWindow::Field::text);
    GtkTextWindow other(kOther, GtkTextWindow::Field::text);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusWindow(kOther));
    ASSERT_TRUE(rig.focusWindow(kTarget));
    ASSERT_TRUE(removeWindowProperty(kTarget, kPid));
    if (!road.otherHasPid) {
        ASSERT_TRUE(removeWindowProperty(kOther, kPid));
    }
    const int commits = rig.count(kClipboardCommit);

    DictationRig::Dictation dictation;
    dictation.beforeRelease = [&] { EXPECT_TRUE(rig.focusWindow(kOther)); };
    ASSERT_TRUE(rig.speak(DictationRig::englishWav(), dictation));

    ASSERT_TRUE(rig.waitForCount(kClipboardCommit, commits + 1)) << qPrintable(rig.app().output());
    EXPECT_EQ(other.currentText(), kFieldText);
    EXPECT_EQ(target.currentText(), kFieldText);
    EXPECT_EQ(dictatedOnClipboard(), DictationRig::kDictatedText);
}

INSTANTIATE_TEST_SUITE_P(Roads, WindowWithoutAProcessId,
                         testing::Values(TargetCase{"ToAnAppWithPid", WindowManager::none, false, true},
                                         TargetCase{"ToAWindowWithoutPidTypewriter", WindowManager::openbox,
                                                    true, false}),
                         caseName);

class WindowWithoutAProcessIdKept : public testing::TestWithParam<TargetCase> {};

// The window itself identifies the target: focus kept there, the text lands there once.
TEST_P(WindowWithoutAProcessIdKept, TheTextLandsOnceInTheWindow)
{
    const TargetCase road = GetParam();
    DictationRig rig({road.windowManager, road.typewriter});
    GtkTextWindow target(kTarget, GtkTextWindow::Field::text);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusWindow(kTarget));
    ASSERT_TRUE(removeWindowProperty(kTarget, kPid));

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav()));

    EXPECT_TRUE(holdsTheDictationOnce(target));
}

INSTANTIATE_TEST_SUITE_P(Roads, WindowWithoutAProcessIdKept,
                         testing::Values(TargetCase{"Paste", WindowManager::openbox, false, false},
                                         TargetCase{"Typewriter", WindowManager::none, true, false}),
                         caseName);

class TargetStoppedBeforeTheInsertion : public testing::TestWithParam<TargetCase> {};

// A GTK entry stopped while the user speaks takes the accessibility write but answers it only on
// resume: the app took the write for failed, pasted as well, and the text landed twice.
TEST_P(TargetStoppedBeforeTheInsertion, TheLateWriteLandsOnceAndNoKeysFollowIt)
{
    const TargetCase road = GetParam();
    DictationRig rig({road.windowManager, road.typewriter});
    GtkTextWindow target(kTarget, GtkTextWindow::Field::text);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(kTarget));
    const int commits = rig.count(kClipboardCommit);

    std::optional<Stopped> stopped;
    DictationRig::Dictation dictation;
    dictation.beforeRelease = [&] { stopped.emplace(target.pid()); };
    ASSERT_TRUE(rig.speak(DictationRig::englishWav(), dictation));
    ASSERT_TRUE(rig.waitForCount(kClipboardCommit, commits + 1)) << qPrintable(rig.app().output());
    stopped->resume();

    EXPECT_TRUE(holdsTheDictationOnce(target));
    const QString output = rig.app().output();
    EXPECT_TRUE(output.contains(QStringLiteral("AX 写入未获应答"))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("键盘路径完成")));
    EXPECT_EQ(dictatedOnClipboard(), DictationRig::kDictatedText);
}

INSTANTIATE_TEST_SUITE_P(Roads, TargetStoppedBeforeTheInsertion,
                         testing::Values(TargetCase{"NoWindowManager", WindowManager::none, false, true},
                                         TargetCase{"OpenboxTypewriter", WindowManager::openbox, true, true}),
                         caseName);

// A Qt Quick field (no editable text through accessibility) stopped while the user speaks: the
// paste key waits in its queue, the app gives up after its fetch limit and leaves the text on the
// clipboard, and on resume the queued key pastes it, once.
TEST(PasteIntoAStoppedTarget, TheQueuedPasteLandsOnceAfterTheAppGaveUp)
{
    const QString title = QStringLiteral("parlendo-insertion-quick");
    DictationRig rig({WindowManager::none, false});
    HelperProcess field(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {title});
    ASSERT_EQ(field.firstLine(), QByteArray("shown"));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(title));
    const int commits = rig.count(kClipboardCommit);

    std::optional<Stopped> stopped;
    DictationRig::Dictation dictation;
    dictation.beforeRelease = [&] { stopped.emplace(field.pid()); };
    ASSERT_TRUE(rig.speak(DictationRig::englishWav(), dictation));
    ASSERT_TRUE(rig.waitForCount(kClipboardCommit, commits + 1)) << qPrintable(rig.app().output());
    stopped->resume();

    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.targetText().contains(DictationRig::kDictatedText); },
                                DictationRig::kWaitMs))
        << qPrintable(rig.targetText());
    EXPECT_EQ(rig.targetText().count(DictationRig::kDictatedText), 1);
}

}  // namespace
}  // namespace parlendo
