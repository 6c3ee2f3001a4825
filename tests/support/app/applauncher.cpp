/*
 * Runs the app as a child process in a throwaway home and observes it from outside. The
 * constructor prepares directories, environment and default settings; tests may change these until
 * start() passes them on. After that, output comes through the process's pipe, accessible objects
 * through Python scripts given the app's pid, and windows through short-lived Xlib connections.
 * The waiting methods poll these same queries. The destructor keeps evidence of a failed test,
 * then kills what still runs.
 */
#include "applauncher.h"

#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace parlendo::test {

namespace {

// Lies below the directory that the constructor exports as XDG_CONFIG_HOME, so the path follows
// the temporary home.
QString configDir(const QString &home) { return home + QStringLiteral("/config/com.dev.ParlendoAi"); }

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;
DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// Becomes a directory path in keepEvidence(). A parameterised test has slashes in its name, as in
// Prefix/Suite.Test/Case, and so gets nested directories. Outside a running test there is no test
// info, hence the fallback.
QString testName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromStdString(std::string(info->test_suite_name()) + "." + info->name())
                : QStringLiteral("unknown");
}

}  // namespace

AppLauncher::AppLauncher()
{
    const QString home = m_home.path();
    for (const char *dir : {"config", "data", "cache", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(dir));
    // The XDG rules want the runtime directory accessible to its owner alone.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Starting from the test's own environment passes on DISPLAY and the session bus address; the
    // lines below replace or remove single variables.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), home);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // A closed port: any request to the hub fails at once, and nothing leaves the machine.
    m_environment.insert(QStringLiteral("PARLENDO_HUB_MAIN_SITE_URL"), QStringLiteral("http://127.0.0.1:9"));
    m_environment.insert(QStringLiteral("PARLENDO_HUB_MIRROR_URL"), QStringLiteral("http://127.0.0.1:9"));
    m_environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    m_environment.remove(QStringLiteral("HF_TOKEN"));
    writeSettings([](DefaultsStore &defaults) {
        defaults.setBool(QStringLiteral("onboarding_completed"), true);
        // Every release's notes count as seen: the window-modal what's-new sheet would otherwise
        // take the input a second after start.
        defaults.setString(QStringLiteral("whatsnew_last_shown_version"), QStringLiteral("999999"));
    });
}

AppLauncher::~AppLauncher()
{
    // Evidence comes first: the screenshot needs the app's windows still on screen, and the
    // defaults file disappears with m_home once this body has ended.
    if (::testing::Test::HasFailure())
        keepEvidence();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString AppLauncher::defaultsPath() const { return configDir(m_home.path()) + QStringLiteral("/defaults.json"); }

void AppLauncher::writeSettings(const std::function<void(DefaultsStore &)> &write)
{
    JsonFileDefaultsStore store(defaultsPath());
    write(store);
    // ASSERT_TRUE returns from this function only: a failed flush marks the test as failed, but
    // the caller carries on.
    ASSERT_TRUE(store.flush());
}

void AppLauncher::writeAppSettings(const std::function<void(ASRSettings &)> &change)
{
    writeSettings([&change](DefaultsStore &defaults) { withAppSettings(defaults, change); });
}

void withAppSettings(DefaultsStore &defaults, const std::function<void(ASRSettings &)> &use)
{
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings(defaults, loginItem, indicators, sync);
    use(settings);
}

QVariant AppLauncher::storedSetting(const QString &key) const
{
    return JsonFileDefaultsStore(defaultsPath()).object(key);
}

bool AppLauncher::start()
{
    // Starting again destroys the previous QProcess, which kills an app still running. m_output is
    // not cleared, so output() then spans both runs.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral(PARLENDO_APP_BINARY), {});
    // True means that the process exists, not that its window is up; the waiting methods are for
    // that.
    return m_process->waitForStarted(10000);
}

std::unique_ptr<QProcess> AppLauncher::startAnother(const QString &program, const QStringList &arguments) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program.isEmpty() ? QStringLiteral(PARLENDO_APP_BINARY) : program, arguments);
    // The outcome of the wait is not returned, so a caller learns of a failed start from the
    // process's state. The caller owns the process, and its output does not appear in output().
    process->waitForStarted(10000);
    return process;
}

QString AppLauncher::output()
{
    if (m_process)
        m_output += m_process->readAll();
    return QString::fromUtf8(m_output);
}

bool AppLauncher::waitForOutput(const QString &text, int timeoutMs)
{
    // qWaitFor runs the event loop between checks, which lets QProcess take in new output. Text
    // printed before the call counts too.
    return QTest::qWaitFor([&] { return output().contains(text); }, timeoutMs);
}

QStringList AppLauncher::accessibleTree(Texts texts) const
{
    QStringList arguments{QStringLiteral(PARLENDO_ATSPI_TREE), QString::number(m_process ? m_process->processId() : 0)};
    if (texts == Texts::with)
        arguments << QStringLiteral("--text");
    QProcess tree;
    tree.setProcessEnvironment(m_environment);
    tree.start(QStringLiteral("/usr/bin/python3"), arguments);
    // Blocks the calling thread for up to 15 seconds. A script that fails or runs late gives an
    // empty or partial list, not an error.
    tree.waitForFinished(15000);
    return QString::fromUtf8(tree.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool AppLauncher::pressAccessible(const QString &role, const QString &name) const
{
    QProcess press;
    press.setProcessEnvironment(m_environment);
    press.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(PARLENDO_ATSPI_PRESS), QString::number(m_process ? m_process->processId() : 0), role, name});
    // The exit code means nothing after a crash, so a normal exit is required as well.
    return press.waitForFinished(15000) && press.exitStatus() == QProcess::NormalExit && press.exitCode() == 0;
}

QRect AppLauncher::accessibleExtents(const QString &role, const QString &name) const
{
    QProcess tree;
    tree.setProcessEnvironment(m_environment);
    tree.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PARLENDO_ATSPI_TREE),
                                                     QString::number(m_process ? m_process->processId() : 0),
                                                     QStringLiteral("--extents")});
    tree.waitForFinished(15000);
    // The closing tab makes the name match in full: "Open" does not match "Open file".
    const QString wanted = role + QLatin1Char('\t') + name + QLatin1Char('\t');
    for (const QString &line : QString::fromUtf8(tree.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Cuts off the depth. "3 button\tOK\tenabled,showing\t100 200 80 30" leaves
        // "button\tOK\t…", whose tab-separated fields 2 and 3 are the states and the box; the
        // result is QRect(100, 200, 80, 30).
        const QString entry = line.section(QLatin1Char(' '), 1);
        if (!entry.startsWith(wanted)
            || !entry.section(QLatin1Char('\t'), 2, 2).split(QLatin1Char(',')).contains(QStringLiteral("showing")))
            continue;
        const QStringList box = entry.section(QLatin1Char('\t'), 3, 3).split(QLatin1Char(' '));
        if (box.size() == 4)
            return QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
    }
    return {};
}

bool AppLauncher::waitForAccessible(const QString &role, const QString &name, int timeoutMs)
{
    const QString wanted = role + QLatin1Char('\t') + name + QLatin1Char('\t');
    // Being in the tree is enough here, even if the object is not on screen; waitShowing() asks
    // for that too. Each check runs the script, so the last one can overrun the timeout.
    return QTest::qWaitFor(
        [&] {
            for (const QString &line : accessibleTree()) {
                if (line.section(QLatin1Char(' '), 1).startsWith(wanted))
                    return true;
            }
            return false;
        },
        timeoutMs);
}

bool AppLauncher::hasState(const QString &role, const QString &name, const QString &state) const
{
    const QString wanted = role + QLatin1Char('\t') + name + QLatin1Char('\t');
    for (const QString &line : accessibleTree()) {
        const QString entry = line.section(QLatin1Char(' '), 1);
        // Several objects can share role and name; one with the state is enough. Splitting at
        // commas compares whole state names.
        if (entry.startsWith(wanted) && entry.section(QLatin1Char('\t'), 2, 2).split(QLatin1Char(',')).contains(state))
            return true;
    }
    return false;
}

bool AppLauncher::isShowing(const QString &role, const QString &name) const
{
    return hasState(role, name, QStringLiteral("showing"));
}

bool AppLauncher::isWindowActive(const QString &title) const
{
    return hasState(QStringLiteral("frame"), title, QStringLiteral("active"));
}

bool AppLauncher::waitShowing(const QString &role, const QString &name, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return isShowing(role, name); }, timeoutMs);
}

quint64 AppLauncher::findWindow(const QString &title) const
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return 0;
    quint64 found = 0;
    // Depth first from the root, because a window manager may put the app's window inside a frame
    // of its own. It is a std::function so that it can call itself, and `found` ends the search at
    // every level.
    std::function<void(Window)> search = [&](Window window) {
        char *name = nullptr;
        if (XFetchName(display.get(), window, &name) && name) {
            // The title alone could belong to another process's window. It is compared first
            // because windowPid() opens a connection of its own.
            if (QString::fromUtf8(name) == title && windowPid(window) == pid())
                found = window;
            XFree(name);
        }
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!found && XQueryTree(display.get(), window, &root, &parent, &kids, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i)
                search(kids[i]);
            if (kids)
                XFree(kids);
        }
    };
    search(DefaultRootWindow(display.get()));
    return found;
}

bool AppLauncher::waitUntilInPlace(const QString &title, int timeoutMs) const
{
    return QTest::qWaitFor(
        [&] {
            const QRect onScreen = viewableRect(findWindow(title));
            // A missing window and a missing frame both give an empty rectangle, and these would
            // compare equal; hence the isEmpty() test, which also saves running the script.
            return !onScreen.isEmpty() && onScreen == accessibleExtents(QStringLiteral("frame"), title);
        },
        timeoutMs);
}

int AppLauncher::terminate(int signalNumber, int timeoutMs)
{
    // An app that has already ended has no pid left: kill(0, …) would signal our own process group.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return -1;
    ::kill(static_cast<pid_t>(m_process->processId()), signalNumber);
    if (!m_process->waitForFinished(timeoutMs))
        return -1;
    // Takes the last output into m_output, where it outlives the QProcess.
    output();
    // An app ended by the signal itself counts as a crash exit and gives -1; one that handles the
    // signal and quits gives its own exit code.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void AppLauncher::saveScreenshot(const QString &file) const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 is the whole screen. On a platform other than xcb this would not be the X screen,
    // so nothing is saved.
    if (screen && QGuiApplication::platformName() == QLatin1String("xcb"))
        screen->grabWindow(0).save(file);
}

void AppLauncher::keepEvidence()
{
    const QString dir = QStringLiteral(PARLENDO_TEST_OUTPUT_DIR "/") + testName();
    QDir().mkpath(dir);
    QFile log(dir + QStringLiteral("/output.txt"));
    if (log.open(QIODevice::WriteOnly))
        log.write(output().toUtf8());
    saveScreenshot(dir + QStringLiteral("/screen.png"));
    QFile::copy(defaultsPath(), dir + QStringLiteral("/defaults.json"));
    // The sound server's log, when the test ran one.
    const QString pulseLog = qEnvironmentVariable("PARLENDO_TEST_SERVICES_DIR") + QStringLiteral("/pulse.log");
    if (qEnvironmentVariable("PARLENDO_TEST_SERVICES").contains(QStringLiteral("pulse")))
        QFile::copy(pulseLog, dir + QStringLiteral("/pulse.log"));
    std::fprintf(stderr, "app output and screenshot kept in %s\n", qPrintable(dir));
}

namespace {

// Reads up to 64 values of any 32-bit property, so callers also use it for window ids, pids and
// states. A property that is absent or has another format gives an empty list.
QList<Atom> atomList(Display *display, Window window, const char *property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QList<Atom> atoms;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data)
            == Success
        && data) {
        if (format == 32) {
            // Xlib delivers format 32 items as longs, which take 8 bytes each on 64-bit Linux;
            // stepping by 32 bits would misread them.
            const auto *values = reinterpret_cast<const long *>(data);
            for (unsigned long i = 0; i < count; ++i)
                atoms.append(static_cast<Atom>(values[i]));
        }
        XFree(data);
    }
    return atoms;
}

}  // namespace

quint64 activeWindow()
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return 0;
    const QList<Atom> value = atomList(display.get(), DefaultRootWindow(display.get()), "_NET_ACTIVE_WINDOW");
    return value.isEmpty() ? 0 : value.first();
}

void closeWindow(quint64 window)
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. It is a
    // request, so the app may still keep the window open.
    XSendEvent(display.get(), static_cast<Window>(window), False, NoEventMask, &event);
    XFlush(display.get());
}

bool isMinimized(quint64 window)
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return false;
    const Atom hidden = XInternAtom(display.get(), "_NET_WM_STATE_HIDDEN", False);
    if (atomList(display.get(), static_cast<Window>(window), "_NET_WM_STATE").contains(hidden))
        return true;
    // Window managers record this in two places; the first WM_STATE value is the state, and a
    // window without the property counts as not minimised.
    const QList<Atom> state = atomList(display.get(), static_cast<Window>(window), "WM_STATE");
    return !state.isEmpty() && state.first() == IconicState;
}

QRect viewableRect(quint64 window)
{
    const DisplayPtr display = openDisplay();
    XWindowAttributes attributes;
    // The order matters: the attributes are filled in only once the call has succeeded. IsViewable
    // also requires every ancestor to be mapped.
    if (!window || !display || !XGetWindowAttributes(display.get(), static_cast<Window>(window), &attributes)
        || attributes.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, often a window manager's frame.
    // Translating the window's origin to the root gives screen coordinates: at (1, 20) inside a
    // borderless frame at (100, 50), the result is (101, 70).
    XTranslateCoordinates(display.get(), static_cast<Window>(window), attributes.root, 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

qint64 windowPid(quint64 window)
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return 0;
    const QList<Atom> value = atomList(display.get(), static_cast<Window>(window), "_NET_WM_PID");
    return value.isEmpty() ? 0 : static_cast<qint64>(value.first());
}

}  // namespace parlendo::test
