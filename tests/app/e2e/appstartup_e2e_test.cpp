// The real parlendoai binary on an X display with the accessibility bus: what shows at start, one
// instance per session, the window without a tray host, the tray icon, quitting on signals, and
// scripts/run.
#include "applauncher.h"
#include "gtktextwindow.h"
#include "platform/defaults/defaultsstore.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace parlendo {
namespace {

using test::AppLauncher;

constexpr int kWaitMs = 20000;
const QString kWindowTitle = QStringLiteral("ParlendoAi");

// A helper program of the test (window manager, tray host), ended by its pid when dropped.
class Helper {
public:
    Helper(const AppLauncher &app, const QString &program, const QStringList &arguments)
        : m_process(app.startAnother(program, arguments))
    {}
    ~Helper()
    {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
    qint64 pid() const { return m_process->processId(); }

private:
    std::unique_ptr<QProcess> m_process;
};

void englishInterface(DefaultsStore &defaults) { defaults.setString(QStringLiteral("interface_language"), "en"); }

bool waitForMainWindow(AppLauncher &app) { return app.waitForAccessible(QStringLiteral("list item"), "Home", kWaitMs); }

// Some window of `pid` lies inside a window of `ancestorPid` (a tray icon docked in its host).
bool hasWindowInside(qint64 pid, qint64 ancestorPid)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    bool found = false;
    std::function<void(Window, bool)> walk = [&](Window window, bool insideHost) {
        const qint64 owner = test::windowPid(window);
        if (insideHost && owner == pid)
            found = true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (found || !XQueryTree(display.get(), window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count && !found; ++i)
            walk(children[i], insideHost || owner == ancestorPid);
        if (children)
            XFree(children);
    };
    walk(DefaultRootWindow(display.get()), false);
    return found;
}

// The header's menu button, at its place in a window of the default width, then time for the menu
// to map itself (xdotool's keys go to whatever has the focus).
void clickMenuButton(quint64 window)
{
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {"mousemove", "--window", QString::number(window), "877", "18", "click", "1"}));
    QTest::qWait(500);
}

TEST(AppStartup, OnboardingSlotBeforeCompletionMainWindowAfter)
{
    AppLauncher firstRun;
    firstRun.writeSettings([](DefaultsStore &defaults) {
        englishInterface(defaults);
        defaults.setBool(QStringLiteral("onboarding_completed"), false);
    });
    ASSERT_TRUE(firstRun.start());
    ASSERT_TRUE(firstRun.waitForAccessible(QStringLiteral("push button"), "Get Started", kWaitMs));
    EXPECT_FALSE(firstRun.accessibleTree().join('\n').contains(QStringLiteral("list item\tHome")));
    EXPECT_EQ(firstRun.terminate(SIGTERM), 0);

    AppLauncher onboarded;
    onboarded.writeSettings(englishInterface);
    ASSERT_TRUE(onboarded.start());
    ASSERT_TRUE(waitForMainWindow(onboarded));
    EXPECT_TRUE(onboarded.waitForAccessible(QStringLiteral("list item"), "Settings", kWaitMs));
    EXPECT_EQ(onboarded.terminate(SIGTERM), 0);
}

TEST(AppStartup, SecondLaunchRaisesTheFirstAndExitsZero)
{
    AppLauncher app;
    app.writeSettings(englishInterface);
    Helper windowManager(app, QStringLiteral("openbox"), {});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitForMainWindow(app));

    // Another program's window takes the focus.
    test::GtkTextWindow other(QStringLiteral("parlendo-other-window"), test::GtkTextWindow::Field::text);
    ASSERT_TRUE(other.focus().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::windowPid(test::activeWindow()) == other.pid(); }, kWaitMs));

    std::unique_ptr<QProcess> second = app.startAnother();
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second->readAll()).contains(QStringLiteral("already running")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::windowPid(test::activeWindow()) == app.pid(); }, kWaitMs));
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

TEST(AppStartup, WithoutTrayHostTheClosedWindowStaysReachableAndItsMenuQuits)
{
    AppLauncher app;
    app.writeSettings(englishInterface);
    Helper windowManager(app, QStringLiteral("openbox"), {});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitForMainWindow(app));
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("push button"), "Menu", kWaitMs));
    quint64 window = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = app.findWindow(kWindowTitle)) != 0; }, kWaitMs));

    test::closeWindow(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::isMinimized(window); }, kWaitMs));
    EXPECT_EQ(app.process().state(), QProcess::Running);

    // Brought back by a second launch, then quit through the header button's menu.
    std::unique_ptr<QProcess> second = app.startAnother();
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::isMinimized(window); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::activeWindow() == window; }, kWaitMs));
    // A window manager may take the first click after a restore for itself: click until the menu
    // has quit the app.
    bool quit = false;
    for (int attempt = 0; attempt < 3 && !quit; ++attempt) {
        clickMenuButton(window);
        ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"key", "Up", "Return"}));
        quit = app.process().waitForFinished(3000);
    }
    ASSERT_TRUE(quit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST(AppStartup, TrayHostShowsTheIconAndNoMenuButton)
{
    AppLauncher app;
    app.writeSettings(englishInterface);
    Helper trayer(app, QStringLiteral("trayer"),
                  {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::runToEnd(QStringLiteral("xdotool"), {"search", "--class", "trayer"});
        },
        kWaitMs));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitForMainWindow(app));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasWindowInside(app.pid(), trayer.pid()); }, kWaitMs));
    for (const QString &line : app.accessibleTree()) {
        if (line.contains(QStringLiteral("push button\tMenu\t"))) {
            EXPECT_FALSE(line.contains(QStringLiteral("showing"))) << line.toStdString();
        }
    }
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

// Clicks the sidebar row where it shows.
bool clickRow(const AppLauncher &app, const QString &name)
{
    return test::runToEnd(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(PARLENDO_SOURCE_DIR "/tests/voiceinput/e2e/atspiact.py"),
                           QString::number(app.pid()), "list item", name, "click"});
}

int warmups(AppLauncher &app) { return int(app.output().count(QStringLiteral("[Warmup]"))); }

bool dashboardShowing(const AppLauncher &app)
{
    return app.isShowing(QStringLiteral("label"), QStringLiteral("Speak, it's written"));
}

// The history page's export-failure dialog made its own buttons, and Qt 6.4 crashed freeing them
// when the page went.
TEST(AppStartup, LeavingTheHistoryPageKeepsTheAppRunning)
{
    AppLauncher app;
    app.writeSettings(englishInterface);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitForMainWindow(app));
    ASSERT_TRUE(clickRow(app, QStringLiteral("History")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dashboardShowing(app); }, kWaitMs));
    ASSERT_TRUE(clickRow(app, QStringLiteral("Home")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dashboardShowing(app); }, kWaitMs));
    EXPECT_EQ(app.process().state(), QProcess::Running);
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

// A show after a close is a new window: the dashboard again and a new warm-up. Bringing the window
// back from the task bar is not.
TEST(AppStartup, AShowAfterACloseIsANewWindowAndUnminimisingIsNot)
{
    AppLauncher app;
    app.writeSettings(englishInterface);
    Helper windowManager(app, QStringLiteral("openbox"), {});
    Helper trayer(app, QStringLiteral("trayer"),
                  {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24"});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitForMainWindow(app));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dashboardShowing(app) && warmups(app) == 1; }, kWaitMs));
    quint64 window = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = app.findWindow(kWindowTitle)) != 0; }, kWaitMs));

    ASSERT_TRUE(clickRow(app, QStringLiteral("History")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dashboardShowing(app); }, kWaitMs));
    test::closeWindow(window);  // with a tray host the window goes
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.findWindow(kWindowTitle) == 0; }, kWaitMs));
    std::unique_ptr<QProcess> second = app.startAnother();
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dashboardShowing(app) && warmups(app) == 2; }, kWaitMs))
        << warmups(app) << " warm-ups";

    ASSERT_TRUE(clickRow(app, QStringLiteral("History")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dashboardShowing(app); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = app.findWindow(kWindowTitle)) != 0; }, kWaitMs));
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"windowminimize", QString::number(window)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::isMinimized(window); }, kWaitMs));
    second = app.startAnother();
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::isMinimized(window); }, kWaitMs));
    QTest::qWait(500);  // what a new appearance would set off
    EXPECT_FALSE(dashboardShowing(app));
    EXPECT_EQ(warmups(app), 2);
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

TEST(AppStartup, QuitSignalsEndTheAppWithTheDefaultsWritten)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        AppLauncher app;
        app.writeSettings([](DefaultsStore &defaults) {
            englishInterface(defaults);
            defaults.setBool(QStringLiteral("developer_mode"), false);
        });
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(waitForMainWindow(app));
        // The menu's developer switch, through the header button where there is no tray.
        quint64 window = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window = app.findWindow(kWindowTitle)) != 0; }, kWaitMs));
        clickMenuButton(window);  // the menu maps itself first
        ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"key", "Down", "Down", "Down", "Down", "Return"}));
        ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), "Debug Logs", kWaitMs));
        EXPECT_EQ(app.terminate(signalNumber), 0);
        EXPECT_TRUE(app.output().contains(QStringLiteral("[ParlendoAi] quitting on signal %1").arg(signalNumber)));
        EXPECT_EQ(app.storedSetting(QStringLiteral("developer_mode")), QVariant(true));
    }
}

// A signal read while start-up still waits on other applications came before the event loop ran,
// where a plain quit does nothing: the app printed that it was quitting and ran on.
TEST(AppStartup, QuitSignalDuringStartUpEndsTheApp)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        AppLauncher app;
        app.writeSettings(englishInterface);
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.output().isEmpty(); }, kWaitMs));
        EXPECT_EQ(app.terminate(SIGTERM, 10000), 0);
    }
}

TEST(AppStartup, ScriptsRunStartsTheWindowOfTheTestBuild)
{
    AppLauncher app;
    app.writeSettings(englishInterface);
    QProcessEnvironment environment = app.environment();
    environment.insert(QStringLiteral("PARLENDO_RUN_BUILD_DIR"), QStringLiteral(PARLENDO_BUILD_DIR));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(PARLENDO_SOURCE_DIR "/scripts/run"), {});
    ASSERT_TRUE(run.waitForStarted());
    // scripts/run becomes the app (exec), so the app has the script's pid.
    const QString tree = QStringLiteral(PARLENDO_SOURCE_DIR "/tests/support/app/atspitree.py");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess dump;
            dump.setProcessEnvironment(environment);
            dump.start(QStringLiteral("/usr/bin/python3"), {tree, QString::number(run.processId())});
            dump.waitForFinished(15000);
            return QString::fromUtf8(dump.readAllStandardOutput()).contains(QStringLiteral("list item\tHome"));
        },
        kWaitMs))
        << run.readAll().toStdString();
    QFile entry(app.home() + QStringLiteral("/data/applications/com.dev.ParlendoAi.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=" PARLENDO_BUILD_DIR "/bin/parlendoai\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Icon=com.dev.ParlendoAi\n")));
    EXPECT_TRUE(QFile::exists(app.home() + QStringLiteral("/data/icons/hicolor/scalable/apps/com.dev.ParlendoAi.svg")));
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(kWaitMs));
    EXPECT_EQ(run.exitCode(), 0);
}

}  // namespace
}  // namespace parlendo
