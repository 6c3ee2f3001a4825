#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace parlendo::test {

// A real terminal running cat in raw mode into a file, so every byte the terminal sends its
// program lands there (a ^V included). Ended when dropped: the program inside first, so a
// terminal whose window outlives its launcher closes it too. xterm
// needs an X display, foot a Wayland one, the others the one their toolkit picks. Konsole shows
// the title followed by its own name. GNOME Terminal's window comes from a terminal server of
// its own on the session bus, ended with it.
// Why a program that ended while starting could not run: how it ended and the last line of its
// output, which went to `logPath`.
QString startFailure(const QProcess &process, const QString &logPath);

class TerminalWindow {
public:
    enum class Kind { xterm, lxterminal, foot, konsole, gnomeTerminal };

    TerminalWindow(Kind kind, const QString &title);
    ~TerminalWindow();

    QString title() const { return m_title; }
    qint64 pid() const { return m_process.processId(); }
    // Waits until the program inside runs, so keys sent now reach it.
    bool isReady() const;
    // Waits until ready, then gives the window the X input focus (no window manager needed).
    bool showAndFocus() const;
    QByteArray output() const;
    // The file the program inside writes what it reads to.
    QString outputPath() const { return m_dir.filePath(QStringLiteral("output")); }
    bool awaitOutput(const QByteArray &expected, int timeoutMs = 10000) const;
    // Once the terminal has ended: how, with the last line it printed; empty while it runs.
    QString failedStart() const;

private:
    QString programPidPath() const;
    void startGnomeTerminal(const QString &script);
    QString logPath() const { return m_dir.filePath(QStringLiteral("log")); }

    QTemporaryDir m_dir;
    QString m_title;
    QProcess m_process;
    QProcess m_server;  // GNOME Terminal's
};

}  // namespace parlendo::test
