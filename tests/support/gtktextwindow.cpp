#include "gtktextwindow.h"

#include <QSignalSpy>

namespace parlendo::test {

namespace {
constexpr int kWaitMs = 10000;
}

bool runToEnd(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // why a helper failed
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    return finished.wait(timeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool focusWindowNamed(const QString &title)
{
    // Only a mapped window can take the focus: a client may report itself shown before the server
    // has mapped its window, so wait for a visible one.
    return runToEnd(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), title, QStringLiteral("windowfocus"), QStringLiteral("--sync")});
}

GtkTextWindow::GtkTextWindow(const QString &title, Field field) : m_title(title)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(PARLENDO_FIXTURES_DIR "/gtk3_text_window.py"), title,
                     field == Field::password ? QStringLiteral("password") : QStringLiteral("text")});
}

GtkTextWindow::~GtkTextWindow()
{
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

std::optional<QRect> GtkTextWindow::focus()
{
    if (!readLine().startsWith("shown") || !focusWindowNamed(m_title))
        return std::nullopt;
    const QList<QByteArray> words = readLine().trimmed().split(' ');
    if (words.size() != 5 || words.at(0) != "frame")
        return std::nullopt;
    return QRect(words.at(1).toInt(), words.at(2).toInt(), words.at(3).toInt(), words.at(4).toInt());
}

QByteArray GtkTextWindow::readLine()
{
    QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
    while (!m_process.canReadLine()) {
        if (!output.wait(kWaitMs))
            return {};
    }
    return m_process.readLine();
}

}  // namespace parlendo::test
