/*
 * Talks to a Python child process line by line, waiting with the event loop running until a line
 * is there, the process has ended or the limit has passed. The other readers build on nextLine(),
 * so a line one of them has read is gone for the next.
 */
#include "fixturescript.h"

#include <QTest>

namespace parlendo::test {

namespace {

constexpr int kWaitMs = 10000;

}  // namespace

FixtureScript::FixtureScript(const QString &name, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(PARLENDO_FIXTURES_DIR "/") + name + QStringLiteral(".py")} + arguments);
}

FixtureScript::~FixtureScript()
{
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

QString FixtureScript::nextLine()
{
    const bool ready =
        QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kWaitMs);
    // Lines left in the buffer by a script that has ended are still handed out.
    return ready && m_process.canReadLine() ? QString::fromUtf8(m_process.readLine().trimmed()) : QString();
}

QStringList FixtureScript::linesUntil(const QString &start)
{
    QStringList lines;
    // A blank line counts as none, since nextLine() trims it to an empty string.
    for (QString line = nextLine(); !line.isEmpty(); line = nextLine()) {
        lines << line;
        if (line.startsWith(start))
            return lines;
    }
    return {};
}

QStringList FixtureScript::linesSoFar()
{
    write(QStringLiteral("ping"));
    QStringList lines = linesUntil(QStringLiteral("pong"));
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

void FixtureScript::write(const QString &line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }

}  // namespace parlendo::test
