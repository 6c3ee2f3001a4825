/*
 * Checks what the controller remembers about the focused element when a session begins, and how
 * that state is described in logs. A test shapes the fake accessibility tree and scene detector,
 * calls the capture, and reads back the target, base text, process, frame and scene. Several tests
 * capture twice, since the rules differ on a second capture: target details are replaced or
 * cleared, while the scene stays when no process can be read from the element. The last two tests
 * cover the text helpers without a controller.
 */
#include "session/context/sessiondiagnostics.h"
#include "sessionharness.h"

namespace parlendo {
namespace {

class FocusCaptureTest : public SessionHarness {};

TEST_F(FocusCaptureTest, CapturesWhatTheFocusedElementOffers)
{
    // One hundred characters, longer than both preview limits, so the cuts at 30 and 48 show while
    // the logged length stays 100.
    const QString hundred = QString(QStringLiteral("0123456789")).repeated(10);
    struct Case {
        const char *name;
        // No value means that the element offers no text at all, which differs from an empty
        // field.
        std::optional<QString> text;
        bool password;
        QString log;
        QString trace;
    };
    // The password case expects the same two lines as the button: its text is treated as if the
    // element had none, so neither line gives away that a value was there.
    const Case cases[] = {
        {"text field", QStringLiteral("hello"), false, QStringLiteral("realtime: captured target, baseText='hello'"),
         QStringLiteral("capture AX baseText len=5 preview=hello")},
        {"long text: previews cut at 30 and 48", hundred, false,
         QStringLiteral("realtime: captured target, baseText='") + hundred.left(30) + QStringLiteral("'"),
         QStringLiteral("capture AX baseText len=100 preview=") + hundred.left(48)},
        {"button without a value", std::nullopt, false,
         QStringLiteral("realtime: target has no writable AXValue, will use clipboard fallback"),
         QStringLiteral("capture 无 AX kAXValue，将用键盘粘贴 fallback")},
        {"password field", QStringLiteral("secret"), true,
         QStringLiteral("realtime: target has no writable AXValue, will use clipboard fallback"),
         QStringLiteral("capture 无 AX kAXValue，将用键盘粘贴 fallback")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto element = focusField(QString());
        // Set after the element is made, because focusField takes a plain string and could not
        // express a missing value.
        element->text = c.text;
        element->password = c.password;
        // Empties both outputs, so the exact comparisons below see only the lines of this capture.
        takeEvents();
        takePrinted();
        controller.captureFocusTarget();
        EXPECT_EQ(logs(), QStringList({c.log}));
        EXPECT_EQ(takePrinted(), QStringList({QStringLiteral("[ParlendoAi][DupTrace] s=0 | ") + c.trace}));
        // Injecting in place needs a readable value and a field that is not a password. Without
        // both, the target is null and the base text empty.
        const bool writable = c.text && !c.password;
        EXPECT_EQ(controller.canRealtimeInject(), writable);
        EXPECT_EQ(controller.targetElement() != nullptr, writable);
        EXPECT_EQ(controller.baseText(), writable ? *c.text : QString());
        // The process and the frame are captured in every case, also where the text is refused.
        EXPECT_EQ(controller.capturedFocusPID(), std::optional<qint64>(4242));
        EXPECT_EQ(controller.capturedElementFrame(), std::optional<QRect>(QRect(100, 200, 300, 30)));
    }
}

// Keys go only where the target is still in front, so what identifies it is taken at the press,
// also when its window names no process and nothing in it is accessible.
TEST_F(FocusCaptureTest, CapturesWhatIdentifiesTheTarget)
{
    auto element = focusField(QStringLiteral("x"));
    // The application name is set apart from the process id, since the captured target carries
    // both next to the window.
    element->application = QStringLiteral(":1.40");
    accessibility.activeWindowId = 0x400001;
    controller.captureFocusTarget();
    EXPECT_EQ(controller.capturedTarget().window, std::optional<quint64>(0x400001));
    EXPECT_EQ(controller.capturedTarget().processId, std::optional<qint64>(4242));
    EXPECT_EQ(controller.capturedTarget().application, QStringLiteral(":1.40"));

    // With nothing focused, the second capture takes the new window and must clear the process and
    // application. Keeping the first capture's values would pair the new window with the old
    // program.
    accessibility.setFocused(nullptr);
    accessibility.activeWindowId = 0x600001;
    controller.captureFocusTarget();
    EXPECT_EQ(controller.capturedTarget().window, std::optional<quint64>(0x600001));
    EXPECT_EQ(controller.capturedTarget().processId, std::nullopt);
    EXPECT_TRUE(controller.capturedTarget().application.isEmpty());
}

TEST_F(FocusCaptureTest, PasswordTextNeverReachesALogLine)
{
    auto element = focusField(QStringLiteral("hunter2secret"));
    element->password = true;
    // Runs the whole start of a session instead of the capture alone, so lines written by its
    // other steps are checked too.
    controller.startSession();
    // Joins the event list with the printed output, as the trace goes to a different place than
    // the log.
    for (const QString &line : events + printed)
        EXPECT_FALSE(line.contains(QLatin1String("hunter2secret"))) << line.toStdString();
}

TEST_F(FocusCaptureTest, NothingToCaptureLeavesTheSceneAsItWas)
{
    struct Case {
        const char *name;
        bool trusted;
        bool focused;
        QString log;
    };
    const Case cases[] = {
        {"not trusted", false, true, QStringLiteral("realtime: accessibility not trusted, skip AX capture")},
        {"no focused element", true, false, QStringLiteral("realtime: no focused element")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scenes.scene = SceneType::coding;
        focusField(QStringLiteral("x"));
        // A first, successful capture gives the controller a scene, frame and target, so the
        // second one has something to keep or to clear.
        controller.captureFocusTarget();
        ASSERT_EQ(controller.currentScene(), SceneType::coding);
        accessibility.setTrusted(c.trusted);
        if (!c.focused)
            accessibility.setFocused(nullptr);
        takeEvents();
        controller.captureFocusTarget();
        EXPECT_EQ(logs(), QStringList({c.log}));
        EXPECT_EQ(controller.currentScene(), SceneType::coding);
        // The process is still known from the window in front.
        EXPECT_EQ(controller.capturedFocusPID(), accessibility.activeProcessId());
        // The first capture had set a frame and a target. They must not outlive a failed capture,
        // or text could go to an element that is no longer in focus.
        EXPECT_FALSE(controller.capturedElementFrame());
        EXPECT_FALSE(controller.canRealtimeInject());
        // Restores trust for the next pass, whose first capture has to succeed.
        accessibility.setTrusted(true);
    }
}

TEST_F(FocusCaptureTest, SceneFollowsTheFocusedProcess)
{
    struct Case {
        const char *name;
        bool awareness;
        SceneType detected;
        SceneType expected;
        // The log line needs both awareness and a coding scene. Chat is detected without being
        // announced, and with awareness off the scene still changes silently.
        bool codingLine;
    };
    const Case cases[] = {
        {"coding app", true, SceneType::coding, SceneType::coding, true},
        {"chat app", true, SceneType::chat, SceneType::chat, false},
        {"awareness off: still known, not announced", false, SceneType::coding, SceneType::coding, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.sceneAwareness = c.awareness;
        scenes.scene = c.detected;
        focusField(QStringLiteral("x"));
        takeEvents();
        controller.captureFocusTarget();
        EXPECT_EQ(controller.currentScene(), c.expected);
        EXPECT_EQ(logs().contains(QStringLiteral("scene: 检测到编程场景（pid=4242）")), c.codingLine);
    }
}

TEST_F(FocusCaptureTest, UnreadableProcessKeepsTheSceneButStillCapturesTheField)
{
    scenes.scene = SceneType::email;
    focusField(QStringLiteral("x"));
    controller.captureFocusTarget();
    auto element = focusField(QStringLiteral("draft"));
    // Without a process id there is nothing to ask the scene detector about. Its new answer,
    // coding, is therefore ignored and the earlier email scene stays, while the text is still
    // read.
    element->pid.reset();
    scenes.scene = SceneType::coding;
    controller.captureFocusTarget();
    EXPECT_EQ(controller.currentScene(), SceneType::email);
    EXPECT_FALSE(controller.capturedFocusPID());
    EXPECT_EQ(controller.baseText(), QStringLiteral("draft"));
}

TEST_F(FocusCaptureTest, FocusSnapshotDescribesTheFocusNow)
{
    EXPECT_EQ(controller.focusSnapshot(), QStringLiteral("focus=no"));
    EXPECT_FALSE(controller.hasFocusedElement());
    auto element = focusField(QStringLiteral(" hi "));
    EXPECT_TRUE(controller.hasFocusedElement());
    // The preview is trimmed before it is counted, so the four characters of the field give a
    // length of 2.
    EXPECT_EQ(controller.focusSnapshot(), QStringLiteral("focusPid=4242 value=len=2 preview=hi"));
    element->pid.reset();
    element->text.reset();
    // Process and value fall back separately, so one unreadable part does not hide the other.
    EXPECT_EQ(controller.focusSnapshot(), QStringLiteral("focusPid=unknown value=unreadable"));
    // Trust is checked first: the element is still focused, but nothing about it is described.
    accessibility.setTrusted(false);
    EXPECT_EQ(controller.focusSnapshot(), QStringLiteral("focus=ax-untrusted"));
}

TEST(SessionDiagnosticsTest, LogPreviewTrimsCutsAndWarnsOfDoubledText)
{
    const QString warning = QStringLiteral(" | ⚠️整段为两半完全相同(可能 ASR/纠错已重复)");
    // The final b keeps the two halves of 40 from being equal, so the case tests the cut at 72
    // without setting off the warning. The length shown is still that of the whole text.
    const QString long80 = QString(QLatin1Char('a')).repeated(79) + QLatin1Char('b');
    // The warning needs two equal halves and more than two characters: abab gets it, aa does not.
    // Length counts visible characters, so two emoji with skin tones give 2, not their number of
    // code units. A line break counts as one character, 3 + 1 + 3 = 7, though it is printed as a
    // backslash and an n.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  "), QStringLiteral("empty")},
        {QString(), QStringLiteral("empty")},
        {QStringLiteral("abc"), QStringLiteral("len=3 preview=abc")},
        {QStringLiteral("abab"), QStringLiteral("len=4 preview=abab") + warning},
        {QStringLiteral("aa"), QStringLiteral("len=2 preview=aa")},
        {QStringLiteral("\n one\ntwo \n"), QStringLiteral("len=7 preview=one\\ntwo")},
        {QStringLiteral("你好你好"), QStringLiteral("len=4 preview=你好你好") + warning},
        {QStringLiteral("👍🏽👍🏽"), QStringLiteral("len=2 preview=👍🏽👍🏽")},
        {long80, QStringLiteral("len=80 preview=") + long80.left(72)},
    };
    for (const auto &[text, preview] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(logPreview(text), preview);
    }
}

TEST(SessionDiagnosticsTest, DecimalsAlwaysShowAFraction)
{
    // Whole numbers gain a .0 and large ones stay out of exponent form, while 0.1 shows its short
    // form and not the digits of its binary value.
    const std::pair<double, QString> cases[] = {
        {2.0, QStringLiteral("2.0")},   {10.0, QStringLiteral("10.0")}, {48000.0, QStringLiteral("48000.0")},
        {0.25, QStringLiteral("0.25")}, {0.1, QStringLiteral("0.1")},   {-16.0, QStringLiteral("-16.0")},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(decimalText(value), text);
}

}  // namespace
}  // namespace parlendo
