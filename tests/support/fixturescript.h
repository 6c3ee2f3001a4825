#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace parlendo::test {

// A fixture script (tests/fixtures/<name>.py, run by the system's /usr/bin/python3, the one with
// python3-gi) standing in for a service: the lines it prints tell what it was asked, the lines
// written to it steer it. Ended by its pid when dropped.
class FixtureScript {
public:
    FixtureScript(const QString &name, const QStringList &arguments);
    ~FixtureScript();

    // The next line; empty when none came in time.
    QString nextLine();
    // Lines up to and including the first that starts so; empty when it never came.
    QStringList linesUntil(const QString &start);
    // The lines printed so far, once the script answered "ping" with "pong" (it reads its input
    // in order, so everything asked before this call is in).
    QStringList linesSoFar();
    void write(const QString &line);

private:
    QProcess m_process;
};

}  // namespace parlendo::test
