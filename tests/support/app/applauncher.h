#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace parlendo {
class ASRSettings;
class DefaultsStore;
}  // namespace parlendo

namespace parlendo::test {

// The app's typed settings over `defaults`, with stand-ins for what they notify.
void withAppSettings(DefaultsStore &defaults, const std::function<void(ASRSettings &)> &use);

// Runs the real parlendoai binary for end-to-end tests: its own temporary XDG home (config, data,
// cache, runtime), settings written beforehand through the typed defaults store, hub addresses on
// 127.0.0.1 (a closed port: nothing leaves the machine), and the services of the test's labels
// (DISPLAY, the session bus) from the environment the test main loaded. When the test has failed
// by the time the launcher goes, the app's output and a screenshot of the X screen are kept under
// <build>/test-output/<test name>/. GUI thread of a test process.
class AppLauncher {
public:
    static constexpr int kDefaultWaitMs = 20000;

    AppLauncher();
    ~AppLauncher();

    // Writes settings into the app's defaults file before start (onboarding completed and every
    // release's notes seen unless the callback says otherwise).
    void writeSettings(const std::function<void(DefaultsStore &)> &write);
    // The same through the app's typed settings.
    void writeAppSettings(const std::function<void(ASRSettings &)> &change);
    // The defaults file as the app left it (read afresh).
    QVariant storedSetting(const QString &key) const;

    QProcessEnvironment environment() const { return m_environment; }
    // Sets a variable of the app's environment before start (the hub addresses, for instance).
    void setEnvironmentValue(const QString &name, const QString &value) { m_environment.insert(name, value); }
    QString home() const { return m_home.path(); }
    QString defaultsPath() const;

    // Starts the app (or `program` with `arguments` in the app's environment).
    bool start();
    std::unique_ptr<QProcess> startAnother(const QString &program = {}, const QStringList &arguments = {}) const;
    QProcess &process() { return *m_process; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    // Everything the app printed so far (standard output and error).
    QString output();
    bool waitForOutput(const QString &text, int timeoutMs = kDefaultWaitMs);
    // The accessible objects of the app, one line each ("<depth> <role>\t<name>\t<states>"); with
    // texts, an object holding text adds "\t<its text>" (line breaks as blanks).
    enum class Texts { without, with };
    QStringList accessibleTree(Texts texts = Texts::without) const;
    bool waitForAccessible(const QString &role, const QString &name, int timeoutMs = kDefaultWaitMs);
    // An accessible object of that role and name is on screen (its states hold "showing").
    bool isShowing(const QString &role, const QString &name) const;
    bool waitShowing(const QString &role, const QString &name, int timeoutMs = kDefaultWaitMs) const;
    // The app counts its window of that title as the active one: it has handled the focus reaching
    // it (and, once false again, leaving it).
    bool isWindowActive(const QString &title) const;
    // Presses the showing accessible object of that role and name (its first action), as a screen
    // reader would; false when there is none.
    bool pressAccessible(const QString &role, const QString &name) const;
    // The screen extents AT-SPI reports for the showing object of that role and name; empty when
    // there is none.
    QRect accessibleExtents(const QString &role, const QString &name) const;
    // The X window of the app with that WM_NAME, 0 when there is none.
    quint64 findWindow(const QString &title) const;
    // Waits until the app's window of that title is where the app has it: viewable, at the extents
    // of its accessible frame. Only then does a click at an object's reported extents land on it: a
    // window manager may not have mapped the window yet, or still be moving it into place (openbox
    // animates un-minimising from a corner of the screen, the window active from the start).
    bool waitUntilInPlace(const QString &title, int timeoutMs = kDefaultWaitMs) const;
    // Sends a signal and waits for the exit; the exit code, or -1 when the app did not end (or had
    // ended before: it was not there to quit).
    int terminate(int signalNumber, int timeoutMs = kDefaultWaitMs);

    void saveScreenshot(const QString &file) const;

private:
    bool hasState(const QString &role, const QString &name, const QString &state) const;
    void keepEvidence();

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

// The window manager's active window (_NET_ACTIVE_WINDOW of the root), 0 when none is set.
quint64 activeWindow();
// Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW).
void closeWindow(quint64 window);
// The window's _NET_WM_STATE contains _NET_WM_STATE_HIDDEN or its WM_STATE is iconic.
bool isMinimized(quint64 window);
// The pid a window names in _NET_WM_PID, 0 when none.
qint64 windowPid(quint64 window);
// The window's rectangle on the screen while it is viewable; empty otherwise.
QRect viewableRect(quint64 window);

}  // namespace parlendo::test
