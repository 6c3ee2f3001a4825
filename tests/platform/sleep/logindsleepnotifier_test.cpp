/*
 * Checks how the sleep notifier turns logind's PrepareForSleep signal into willSleep, and what it
 * does without a bus. The fixture holds two connections to one session bus: the notifier listens
 * on the first, and the second owns logind's name and emits the signals. The last test needs no
 * running bus and reads the printed lines through a sink instead.
 */
#include "core/log.h"
#include "platform/sleep/linux/logindsleepnotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The private session bus of the test services stands in for the system bus; a second
// connection plays logind.
class LogindSleepNotifierTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(logind.isConnected());
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    // connectToBus hands back an existing connection of the same name, so the name is released for
    // the next fixture.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind")); }

    // True means only that the message was queued for sending; arrival has to be awaited
    // separately.
    bool prepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        return logind.send(signal);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"));
};

TEST_F(LogindSleepNotifierTest, PrepareForSleepTrueMeansWillSleepAndFalseIsTheWakeUp)
{
    LogindSleepNotifier notifier(bus);
    QSignalSpy willSleep(&notifier, &SleepNotifier::willSleep);

    ASSERT_TRUE(prepareForSleep(false));
    ASSERT_TRUE(prepareForSleep(true));
    ASSERT_TRUE(willSleep.wait(5000));
    EXPECT_EQ(willSleep.count(), 1);  // the wake-up, sent first, arrived first and was ignored
}

TEST(LogindSleepNotifier, WithoutABusStaysSilentAfterOneLine)
{
    QStringList lines;
    setPrintSink([&](const QString &line) { lines << line; });
    const QDBusConnection absent =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("absent-bus"));
    LogindSleepNotifier notifier(absent);
    // The sink captures the local list by reference, so it is removed before the list goes out of
    // scope.
    setPrintSink(nullptr);
    QDBusConnection::disconnectFromBus(QStringLiteral("absent-bus"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("sleep: no system bus, sleep notifications off")});
}

}  // namespace
}  // namespace parlendo
