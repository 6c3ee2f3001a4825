// The real parlendoai binary on an X display with the accessibility bus: what shows at start, one
// instance per session, the window without a tray host, the tray icon, quitting on signals, and
// scripts/run.
#include "applauncher.h"
#include "gtktextwindow.h"
#include "openbox.h"
#include "platform/defaults/defaultsstore.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace parlendo {
namespace {

using test::AppLauncher;

constexpr int kWaitMs = 20000;
const QString kWindowTitle = QStringLiteral("ParlendoAi");

// trayer as the tray host of the test, ended when dropped.
class Trayer {
public:
    explicit Trayer(const AppLauncher &app)
        : m_process(app.startAnother(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                                 "pixel", "--width", "120", "--height", "24"}))
    {}
    ~Trayer()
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

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;
DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// Some program owns the system tray selection of the screen: icons can dock from now on.
bool trayHostRuns()
{
    const DisplayPtr display = openDisplay();
    return display && XGetSelectionOwner(display.get(), XInternAtom(display.get(), "_NET_SYSTEM_TRAY_S0", False));
}

void englishInterface(DefaultsStore &defaults) { defaults.setString(QStringLiteral("interface_language"), "en"); }

bool waitForMainWindow(AppLauncher &app) { return app.waitForAccessible(QStringLiteral("list item"), "Home", kWaitMs); }

// Some window of `pid` lies inside a window of `ancestorPid` (a tray icon docked in its host).
bool hasWindowInside(qint64 pid, qint64 ancestorPid)
{
    const DisplayPtr display = openDisplay();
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

// A top-level window of `pid` is viewable at `rect`.
bool hasTopLevelAt(qint64 pid, const QRect &rect)
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = test::viewableRect(children[i]) == rect && test::windowPid(children[i]) == pid;
    if (children)
        XFree(children);
    return found;
}

bool clickAt(const QPoint &point)
{
    // No --sync: it waits for ever when the pointer is there already, and the server handles the
    // motion before the click anyway.
    return test::runToEnd(QStringLiteral("xdotool"),
                          {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

// The app menu as AT-SPI reported it when it showed: its frame and its rows by name.
struct ShownMenu {
    QRect frame;
    QHash<QString, QRect> rows;
};

// Clicks the header's menu button where AT-SPI shows it and answers the menu that showed.
std::optional<ShownMenu> openHeaderMenu(const AppLauncher &app)
{
    QProcess menu;
    menu.setProcessEnvironment(app.environment());
    menu.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PARLENDO_ATSPI_MENU), QString::number(app.pid()),
                                                     QStringLiteral("push button"), QStringLiteral("Menu"),
                                                     QString::number(kWaitMs)});
    if (!menu.waitForFinished(kWaitMs + 15000) || menu.exitStatus() != QProcess::NormalExit || menu.exitCode() != 0)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(menu.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const auto rect = [](const QString &text) {
        const QStringList box = text.split(QLatin1Char(' '));
        return box.size() == 4 ? QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()) : QRect();
    };
    ShownMenu shown{lines.value(0).isEmpty() ? QRect() : rect(lines.value(0)), {}};
    for (const QString &line : lines.mid(1))
        shown.rows.insert(line.section(QLatin1Char('\t'), 1, 1), rect(line.section(QLatin1Char('\t'), 2, 2)));
    return shown;
}

// Chooses a row of the header's menu with the mouse: the window in place, a click on the button,
// then, once the menu's own window is mapped where AT-SPI says it opened (a click before would
// land on the window beneath), a click on the row.
::testing::AssertionResult chooseFromHeaderMenu(const AppLauncher &app, const QString &row)
{
    if (!app.waitUntilInPlace(kWindowTitle))
        return ::testing::AssertionFailure() << "the window never settled where the app has it";
    const std::optional<ShownMenu> menu = openHeaderMenu(app);
    if (!menu)
        return ::testing::AssertionFailure() << "no menu showed after a click on the header's button";
    if (!QTest::qWaitFor([&] { return hasTopLevelAt(app.pid(), menu->frame); }, kWaitMs))
        return ::testing::AssertionFailure() << "the menu's window never mapped where the menu showed";
    const QRect place = menu->rows.value(row);
    if (place.isEmpty())
        return ::testing::AssertionFailure() << "the menu has no row " << qPrintable(row);
    return clickAt(place.center()) ? ::testing::AssertionSuccess()
                                   : ::testing::AssertionFailure() << "xdotool could not click";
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
    test::Openbox windowManager(app);
    ASSERT_TRUE(windowManager.waitUntilManaging(kWaitMs));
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
    test::Openbox windowManager(app);
    ASSERT_TRUE(windowManager.waitUntilManaging(kWaitMs));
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
    ASSERT_TRUE(chooseFromHeaderMenu(app, QStringLiteral("Quit ParlendoAi")));
    // Not waitForFinished: it answers false for a process that ended during the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.process().state() == QProcess::NotRunning; }, kWaitMs));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST(AppStartup, TrayHostShowsTheIconAndNoMenuButton)
{
    AppLauncher app;
    app.writeSettings(englishInterface);
    Trayer trayer(app);
    ASSERT_TRUE(QTest::qWaitFor(trayHostRuns, kWaitMs));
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

// Clicks the sidebar row where it shows, once the window is in place.
bool clickRow(const AppLauncher &app, const QString &name)
{
    return app.waitUntilInPlace(kWindowTitle)
           && test::runToEnd(QStringLiteral("/usr/bin/python3"),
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
    test::Openbox windowManager(app);
    ASSERT_TRUE(windowManager.waitUntilManaging(kWaitMs));
    Trayer trayer(app);
    ASSERT_TRUE(QTest::qWaitFor(trayHostRuns, kWaitMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.isWindowActive(kWindowTitle); }, kWaitMs));
    second = app.startAnother();
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::isMinimized(window); }, kWaitMs));
    // Active again, the app has handled all the restore sent it, and with it what a new appearance
    // would have set off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.isWindowActive(kWindowTitle); }, kWaitMs));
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
        ASSERT_TRUE(chooseFromHeaderMenu(app, QStringLiteral("Developer Mode")));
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
    // Three rounds of the race, each of which must end the app.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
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
