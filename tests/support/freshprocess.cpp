/*
 * Starts the running test binary again with a filter for the current case and a marker in its
 * environment, and turns the child's exit into expectations of the calling case.
 */
#include "freshprocess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

constexpr char kAloneMarker[] = "PARLENDO_TEST_RUNNING_ALONE";
constexpr int kRunLimitMs = 110000;

QString currentCaseName()
{
    // Null outside a running test, so this may be called from within a case only.
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
}

}  // namespace

bool rerunAloneInAFreshProcess()
{
    // The marker is what keeps the child from starting a further child.
    if (qEnvironmentVariableIsSet(kAloneMarker))
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kAloneMarker), QStringLiteral("1"));
    QProcess alone;
    alone.setProcessEnvironment(environment);
    // Puts the child's failure messages, whichever stream they use, into the output the
    // expectations print.
    alone.setProcessChannelMode(QProcess::MergedChannels);
    alone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + currentCaseName()});
    const bool finished = alone.waitForFinished(kRunLimitMs);
    if (!finished)
        alone.kill();
    const std::string output = alone.readAll().toStdString();
    EXPECT_TRUE(finished) << "the case did not end alone within " << kRunLimitMs << " ms\n" << output;
    EXPECT_TRUE(alone.exitStatus() == QProcess::NormalExit && alone.exitCode() == 0) << output;
    return true;
}

}  // namespace parlendo::test
