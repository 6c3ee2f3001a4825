/*
 * Runs SwayFrontWindow against the sway of the test session. Each test gives it a socket and a
 * fallback with fixed answers, so a result shows which of the two it came from. Client windows are
 * started as separate processes and recognised by pid, and waiting is done by polling until sway
 * reports the expected focus. The socket comes from SWAYSOCK, and the swaymsg program has to be
 * installed.
 */
#include "platform/appidentity/linux/swayfrontwindow.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;

// What answers where sway does not: a fixed window.
class FixedFrontWindow final : public FrontWindowSource {
public:
    // The tests compare with these two numbers to tell the fallback's answer from sway's.
    std::optional<qint64> processId() override { return 4242; }
    std::optional<quint64> window() override { return 77; }
};

// The GTK 3 fixture window on the sway of the test session, natively or through XWayland; ended
// when dropped.
class SwayClientWindow {
public:
    SwayClientWindow(const QString &title, const char *gdkBackend)
    {
        // Starts from the full system environment, as the child still needs the variables that
        // lead it to the display; only the GTK backend is replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QString::fromLatin1(gdkBackend));
        m_process.setProcessEnvironment(environment);
        // The script's error output goes to the test's own, so a window that fails to open leaves
        // its reason in the log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(PARLENDO_FIXTURES_DIR "/gtk3_text_window.py"), title, QStringLiteral("text")});
    }
    ~SwayClientWindow()
    {
        m_process.kill();
        // Waits for the process to end, as a QProcess destroyed while its child still runs prints
        // a warning and blocks.
        m_process.waitForFinished(kWaitMs);
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

QString swaySocket() { return qEnvironmentVariable("SWAYSOCK"); }

// sway focuses a window as it maps it.
std::optional<SwayView> awaitFocusedViewOf(const SwayFrontWindow &front, qint64 pid)
{
    std::optional<SwayView> view;
    const bool focused = QTest::qWaitFor(
        [&] {
            const Result<std::optional<SwayView>> answer = front.focusedView();
            // A failed query counts as no view yet, so the polling goes on until the time is up.
            view = answer.ok() ? *answer : std::nullopt;
            return view && view->processId == pid;
        },
        kWaitMs);
    return focused ? view : std::nullopt;
}

TEST(SwayFrontWindow, FollowsTheFocusAcrossNativeAndXWaylandWindows)
{
    FixedFrontWindow fallback;
    SwayFrontWindow front(swaySocket(), fallback);

    SwayClientWindow native(QStringLiteral("parlendo-sway-native"), "wayland");
    const std::optional<SwayView> nativeView = awaitFocusedViewOf(front, native.pid());
    ASSERT_TRUE(nativeView.has_value());
    EXPECT_EQ(front.processId(), native.pid());
    EXPECT_EQ(front.window(), nativeView->nodeId);
    EXPECT_EQ(nativeView->appId, QStringLiteral("gtk3_text_window.py"));

    // The native window is still open here, so the answer has to change because the focus moved,
    // not because a window went away.
    SwayClientWindow xwayland(QStringLiteral("parlendo-sway-xwayland"), "x11");
    const std::optional<SwayView> xwaylandView = awaitFocusedViewOf(front, xwayland.pid());
    ASSERT_TRUE(xwaylandView.has_value());
    EXPECT_EQ(front.processId(), xwayland.pid());
    EXPECT_EQ(front.window(), xwaylandView->nodeId);
    EXPECT_NE(xwaylandView->nodeId, nativeView->nodeId);
}

// sway's "no window" stands: the fallback is not asked to guess.
TEST(SwayFrontWindow, AnEmptyWorkspaceInFrontIsNoWindow)
{
    FixedFrontWindow fallback;
    SwayFrontWindow front(swaySocket(), fallback);
    SwayClientWindow native(QStringLiteral("parlendo-sway-left"), "wayland");
    ASSERT_TRUE(awaitFocusedViewOf(front, native.pid()).has_value());

    // Switching to a workspace that holds no windows takes the focus off the client while it keeps
    // running.
    ASSERT_EQ(QProcess::execute(QStringLiteral("swaymsg"),
                                {QStringLiteral("-s"), swaySocket(), QStringLiteral("workspace parlendo-empty")}),
              0);
    // If the fallback were asked, this would stay at 4242 and the wait would run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !front.processId(); }, kWaitMs));
    EXPECT_EQ(front.window(), std::nullopt);
    // Returns to the previous workspace, so that later tests don't start on the empty one.
    ASSERT_EQ(QProcess::execute(QStringLiteral("swaymsg"),
                                {QStringLiteral("-s"), swaySocket(), QStringLiteral("workspace back_and_forth")}),
              0);
}

TEST(SwayFrontWindow, WhereSwayDoesNotAnswerTheFallbackDoes)
{
    FixedFrontWindow fallback;
    // Covers no socket path at all and a path where nothing listens. Both must give the fallback's
    // pid and window, while focusedView, which has no fallback, reports the error itself.
    for (const QString &socket : {QString(), swaySocket() + QStringLiteral(".gone")}) {
        SCOPED_TRACE(socket.toStdString());
        SwayFrontWindow front(socket, fallback);
        EXPECT_EQ(front.processId(), 4242);
        EXPECT_EQ(front.window(), 77u);
        const Result<std::optional<SwayView>> view = front.focusedView();
        ASSERT_FALSE(view.ok());
        EXPECT_EQ(view.error().code, QStringLiteral("sway.no-answer"));
    }
}

}  // namespace
}  // namespace parlendo
