// `parlendoai --toggle` on a private session bus: a second process reaches the instance holding
// the name and toggles it; with none there it says so and claims nothing. The test process plays
// the running instance.
#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace parlendo {
namespace {

constexpr int kWaitMs = 20000;

struct Finished {
    int exitCode = -1;
    QString standardError;
    QString standardOutput;
};

// Runs `parlendoai --toggle` to its end with our events running, as the running instance must
// answer it meanwhile. It gets no display and Qt's X11 platform: a window would end it at once.
std::optional<Finished> toggleFromAnotherProcess()
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PARLENDO_APP), {QStringLiteral("--toggle")});
    if (!process.waitForStarted(kWaitMs)
        || !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs)) {
        process.kill();
        process.waitForFinished(kWaitMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return Finished{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()),
                    QString::fromLocal8Bit(process.readAllStandardOutput())};
}

class SingleInstanceToggleTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isConnected()); }
    void TearDown() override
    {
        bus.unregisterObject(QLatin1String(SingleInstance::kObjectPath));
        bus.unregisterService(QLatin1String(SingleInstance::kServiceName));
    }

    bool nameHasOwner() const
    {
        return bus.interface()->isServiceRegistered(QLatin1String(SingleInstance::kServiceName)).value();
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
};

TEST_F(SingleInstanceToggleTest, EachToggleOfASecondProcessReachesTheRunningInstance)
{
    SingleInstance running;
    ASSERT_EQ(running.claim({}), SingleInstance::Claim::primary);
    QSignalSpy toggles(&running, &SingleInstance::toggleRequested);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::optional<Finished> second = toggleFromAnotherProcess();
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(second->exitCode, 0) << second->standardError.toStdString();
        EXPECT_EQ(second->standardError, QString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return toggles.count() == round; }, kWaitMs));
    }
    EXPECT_EQ(activations.count(), 0);
    EXPECT_TRUE(nameHasOwner());
}

TEST_F(SingleInstanceToggleTest, WithoutAnInstanceItFailsWithOneLineAndNeverTakesTheName)
{
    ASSERT_FALSE(nameHasOwner());
    QDBusServiceWatcher watcher(QLatin1String(SingleInstance::kServiceName), bus,
                                QDBusServiceWatcher::WatchForOwnerChange);
    QSignalSpy ownerChanges(&watcher, &QDBusServiceWatcher::serviceOwnerChanged);

    const std::optional<Finished> alone = toggleFromAnotherProcess();
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->exitCode, 1);
    EXPECT_EQ(alone->standardError,
              QStringLiteral("parlendoai: ParlendoAi is not running, so there is no dictation to toggle\n"));
    EXPECT_EQ(alone->standardOutput, QString());

    // The bus answers in order: a change of owner by the process would have come before this.
    QDBusPendingCallWatcher answered(bus.interface()->asyncCall(QStringLiteral("GetId")));
    QSignalSpy finished(&answered, &QDBusPendingCallWatcher::finished);
    ASSERT_TRUE(finished.wait(kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(ownerChanges.count(), 0);
    EXPECT_FALSE(nameHasOwner());
}

}  // namespace
}  // namespace parlendo
