/*
 * Checks that the session log drops its oldest lines once full and that printed lines reach the
 * installed sink.
 */
#include "core/log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace parlendo;

TEST(SessionLog, KeepsOnlyTheNewestLines)
{
    SessionLog log;
    QSignalSpy changed(&log, &SessionLog::linesChanged);
    for (int i = 0; i < SessionLog::kCapacity + 5; ++i)
        log.append(QString::number(i));
    ASSERT_EQ(log.lines().size(), SessionLog::kCapacity);
    EXPECT_EQ(log.lines().first(), QStringLiteral("5"));
    EXPECT_EQ(log.lines().last(), QString::number(SessionLog::kCapacity + 4));
    EXPECT_EQ(changed.count(), SessionLog::kCapacity + 5);
}

TEST(PrintLine, GoesToTheInstalledSinkNotTheSessionLog)
{
    QStringList captured;
    setPrintSink([&](const QString &line) { captured << line; });
    printLine(QStringLiteral("[ParlendoAi] 你好"));
    // The sink refers to a local list, so it is removed first.
    setPrintSink(nullptr);
    EXPECT_EQ(captured, QStringList{QStringLiteral("[ParlendoAi] 你好")});
}
