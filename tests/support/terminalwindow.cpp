/*
 * Starts one of several terminal emulators with a small shell script inside and talks to it
 * through files in a temporary folder. The script writes its pid, then a ready marker, then turns
 * into cat, which collects the input in the output file. Waiting methods poll those files, while
 * the launcher's process state and log explain a terminal that ended early. Destruction works from
 * the program inside outwards to the launcher and the server.
 */
#include "terminalwindow.h"

#include "gtktextwindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTest>

#include <csignal>

namespace parlendo::test {

namespace {
constexpr int kReadyWaitMs = 10000;
}

// The title goes into a single-quoted printf format, which holds only for titles without a single
// quote or percent sign. The && chain creates the ready file only after raw mode is on and the pid
// is written.
TerminalWindow::TerminalWindow(Kind kind, const QString &title) : m_title(title)
{
    // The program inside names its window too, where the terminal takes no title option.
    const QString script =
        QStringLiteral("printf '\\033]0;%1\\007' && stty raw -echo && echo $$ > '%2' && touch '%3' && exec cat > '%4'")
            .arg(title, programPidPath(), m_dir.filePath(QStringLiteral("ready")), outputPath());
    m_process.setStandardErrorFile(logPath());
    switch (kind) {
    case Kind::xterm:
        m_process.start(QStringLiteral("xterm"), {QStringLiteral("-T"), title, QStringLiteral("-e"),
                                                  QStringLiteral("sh"), QStringLiteral("-c"), script});
        break;
    case Kind::lxterminal:
        // --no-remote: else it joins an instance already running.
        m_process.start(QStringLiteral("lxterminal"),
                        {QStringLiteral("--no-remote"), QStringLiteral("--title=") + title,
                         QStringLiteral("--command=sh -c \"") + script + QStringLiteral("\"")});
        break;
    case Kind::foot:
        m_process.start(QStringLiteral("foot"),
                        {QStringLiteral("--title=") + title, QStringLiteral("sh"), QStringLiteral("-c"), script});
        break;
    // --separate and --nofork keep the window in the process started here, so m_process's state
    // and pid are the terminal's own.
    case Kind::konsole:
        m_process.start(QStringLiteral("konsole"),
                        {QStringLiteral("--separate"), QStringLiteral("--nofork"), QStringLiteral("-p"),
                         QStringLiteral("tabtitle=") + title, QStringLiteral("-e"), QStringLiteral("sh"),
                         QStringLiteral("-c"), script});
        break;
    case Kind::gnomeTerminal:
        startGnomeTerminal(script);
        break;
    }
}

// gnome-terminal only asks a terminal server on the session bus for a window. The bus would start
// the shared one without the test's display, so a server of its own runs under an id of its own.
void TerminalWindow::startGnomeTerminal(const QString &script)
{
    static int started = 0;
    // The pid keeps ids apart between test processes and the counter within one: process 4321 gets
    // the suffix 4321x1, then 4321x2.
    const QString appId =
        QStringLiteral("org.gnome.Terminal.Parlendo%1x%2").arg(QCoreApplication::applicationPid()).arg(++started);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server-log")));
    m_server.start(QStringLiteral("/usr/libexec/gnome-terminal-server"), {QStringLiteral("--app-id"), appId});
    // The launcher starts only after the server owns its name on the bus; without a bus or after
    // the timeout, m_process stays unstarted.
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !QTest::qWaitFor([&] { return bus->isServiceRegistered(appId).value(); }, kReadyWaitMs))
        return;
    // --wait: the launcher lives as long as the program inside, as the other terminals do.
    m_process.start(QStringLiteral("gnome-terminal"),
                    {QStringLiteral("--app-id"), appId, QStringLiteral("--wait"), QStringLiteral("--"),
                     QStringLiteral("sh"), QStringLiteral("-c"), script});
}

QString TerminalWindow::programPidPath() const { return m_dir.filePath(QStringLiteral("program-pid")); }

TerminalWindow::~TerminalWindow()
{
    // The shell wrote its own pid and exec kept it, so this is cat's pid. Missing or unreadable
    // text parses to 0, which must not reach kill(): 0 would signal the test's own process group.
    QFile pidFile(programPidPath());
    if (pidFile.open(QIODevice::ReadOnly)) {
        if (const qint64 program = pidFile.readAll().trimmed().toLongLong(); program > 0)
            ::kill(pid_t(program), SIGKILL);
    }
    m_process.kill();
    m_process.waitForFinished(kReadyWaitMs);
    m_server.kill();
    m_server.waitForFinished(kReadyWaitMs);
}

bool TerminalWindow::isReady() const
{
    // Keys that arrive between the marker and cat's first read wait in the terminal's input
    // buffer.
    return QTest::qWaitFor([&] { return QFile::exists(m_dir.filePath(QStringLiteral("ready"))); }, kReadyWaitMs);
}

bool TerminalWindow::showAndFocus() const { return isReady() && focusWindowNamed(m_title); }

QByteArray TerminalWindow::output() const
{
    // Opened afresh on each call, so polling sees what cat has added since; empty before the file
    // exists.
    QFile file(outputPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString startFailure(const QProcess &process, const QString &logPath)
{
    QFile log(logPath);
    QByteArray lastLine;
    // split() returns at least one entry even for an empty log, so constLast() is valid. A log of
    // "a\nb\n" gives "b", as trimming first drops the final newline.
    if (log.open(QIODevice::ReadOnly))
        lastLine = log.readAll().trimmed().split('\n').constLast().trimmed();
    const QString ending = process.exitStatus() == QProcess::CrashExit
                               ? QStringLiteral("ended by a signal")
                               : QStringLiteral("exited with status %1").arg(process.exitCode());
    // One arg() call fills all three places in a single pass, so percent signs in the log line
    // stay as they are.
    return QStringLiteral("%1 %2 while starting; its last line: %3")
        .arg(process.program(), ending, QString::fromLocal8Bit(lastLine));
}

QString TerminalWindow::failedStart() const
{
    return m_process.state() == QProcess::NotRunning ? startFailure(m_process, logPath()) : QString();
}

bool TerminalWindow::awaitOutput(const QByteArray &expected, int timeoutMs) const
{
    // Compares the whole output since the start, not just new bytes; one extra byte makes the wait
    // run out.
    return QTest::qWaitFor([&] { return output() == expected; }, timeoutMs);
}

}  // namespace parlendo::test
