#include "qttextwindow.h"

#include <QProcessEnvironment>
#include <QTest>

namespace parlendo::test {

namespace {

constexpr int kWaitMs = 10000;

}  // namespace

QtTextWindow::QtTextWindow(const QString &title, Platform platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test main's offscreen stand-in is no place for a window another program types into.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       platform == Platform::wayland ? QStringLiteral("wayland") : QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {title});
}

QtTextWindow::~QtTextWindow()
{
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

bool QtTextWindow::awaitFocus()
{
    m_failure.clear();
    if (!awaitLine("shown"))
        return fail(QStringLiteral("the window never said it was shown"));
    return awaitLine("focused") || fail(QStringLiteral("the field never reported taking the focus"));
}

std::optional<QString> QtTextWindow::currentText()
{
    m_process.write("report-text\n");
    // Lines the window printed before (a focus it took again) come first.
    for (QByteArray line = readLine(); !line.isEmpty(); line = readLine()) {
        if (line.startsWith("text-now "))
            return QString::fromUtf8(line.mid(9));
    }
    return std::nullopt;
}

QByteArray QtTextWindow::readLine()
{
    const bool answered = QTest::qWaitFor(
        [&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kWaitMs);
    if (!answered || !m_process.canReadLine())
        return {};
    QByteArray line = m_process.readLine();
    return line.endsWith('\n') ? line.chopped(1) : line;
}

bool QtTextWindow::awaitLine(const QByteArray &expected)
{
    for (QByteArray line = readLine(); !line.isEmpty(); line = readLine()) {
        if (line == expected)
            return true;
    }
    return false;
}

bool QtTextWindow::fail(const QString &what)
{
    m_failure = what;
    if (m_process.state() == QProcess::NotRunning) {
        m_failure += m_process.exitStatus() == QProcess::NormalExit && m_process.error() == QProcess::UnknownError
                         ? QStringLiteral(" (the window exited with code %1)").arg(m_process.exitCode())
                         : QStringLiteral(" (the window failed: %1)").arg(m_process.errorString());
    }
    return false;
}

}  // namespace parlendo::test
