#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/keyinjection/portal/portalkeyinjector.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;
using State = PortalKeyInjector::State;

// A private D-Bus bus that starts nothing on demand, ended by its pid when dropped.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=" PARLENDO_FIXTURES_DIR "/bare_session_bus.conf"),
                        QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, kWaitMs))
            m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(kWaitMs);
    }
    QString address() const { return m_address; }
    // A connection of its own each time, as a new app run would have.
    QDBusConnection connect()
    {
        // Qt keeps a connection by its name until it is dropped: a name is never used twice.
        static int count = 0;
        m_connections << QStringLiteral("portal-test-%1").arg(++count);
        return QDBusConnection::connectToBus(m_address, m_connections.last());
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// tests/fixtures/remote_desktop_portal.py on the bus: its lines tell what the injector asked.
class PortalDouble {
public:
    PortalDouble(const QString &address, int version, const QString &mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(PARLENDO_FIXTURES_DIR "/remote_desktop_portal.py"), address,
                         QString::number(version), mode});
    }
    ~PortalDouble()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    // The next line; empty when none came in time.
    QString nextLine()
    {
        const bool ready = QTest::qWaitFor(
            [&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kWaitMs);
        return ready && m_process.canReadLine() ? QString::fromUtf8(m_process.readLine().trimmed()) : QString();
    }
    // Lines up to and including the first that starts so; empty when it never came.
    QStringList linesUntil(const QString &start)
    {
        QStringList lines;
        for (QString line = nextLine(); !line.isEmpty(); line = nextLine()) {
            lines << line;
            if (line.startsWith(start))
                return lines;
        }
        return {};
    }
    void closeSession() { m_process.write("close\n"); }
    // The lines of the calls that came in so far.
    QStringList linesSoFar()
    {
        m_process.write("ping\n");
        QStringList lines = linesUntil(QStringLiteral("pong"));
        if (!lines.isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QProcess m_process;
};

class PortalKeyInjectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus";
        setPrintSink([this](const QString &line) { printed << line; });
    }
    void TearDown() override { setPrintSink(nullptr); }

    std::unique_ptr<PortalDouble> startPortal(int version, const QString &mode)
    {
        auto portal = std::make_unique<PortalDouble>(bus.address(), version, mode);
        EXPECT_EQ(portal->nextLine(), QStringLiteral("ready"));
        return portal;
    }
    std::unique_ptr<PortalKeyInjector> makeInjector()
    {
        return std::make_unique<PortalKeyInjector>(defaults, scheduler, bus.connect());
    }
    static bool awaitState(PortalKeyInjector &keys, State state)
    {
        return QTest::qWaitFor([&] { return keys.state() == state; }, kWaitMs);
    }

    PrivateBus bus;
    FakeDefaultsStore defaults;
    FakeScheduler scheduler;
    QStringList printed;
};

TEST_F(PortalKeyInjectorTest, KeysGoOutAfterAShiftTapOnceTheSessionStarted)
{
    auto portal = startPortal(1, QStringLiteral("accept"));
    auto keys = makeInjector();
    keys->start();
    ASSERT_TRUE(awaitState(*keys, State::started));
    ASSERT_TRUE(keys->typeCharacter(QStringLiteral("a"), {}));
    ASSERT_TRUE(keys->postPaste(PasteChord::controlShift, [] { return true; }));
    ASSERT_TRUE(keys->postBackspace());
    EXPECT_EQ(portal->linesUntil(QStringLiteral("key 0xff08 0")),
              QStringList({"select types=1", "start", "key 0xffe1 1", "key 0xffe1 0", "key 0x61 1", "key 0x61 0",
                           "key 0xffe3 1", "key 0xffe1 1", "key 0x76 1", "key 0x76 0", "key 0xffe1 0", "key 0xffe3 0",
                           "key 0xff08 1", "key 0xff08 0"}));
}

TEST_F(PortalKeyInjectorTest, CharactersOutsideTheLayoutAndLeftTargetsSendNothing)
{
    auto portal = startPortal(1, QStringLiteral("accept"));
    auto keys = makeInjector();
    keys->start();
    ASSERT_TRUE(awaitState(*keys, State::started));
    for (const QString &character : {QStringLiteral("é"), QStringLiteral("你"), QStringLiteral("👍🏽")}) {
        SCOPED_TRACE(character.toStdString());
        EXPECT_FALSE(keys->canType(character));
        const Result<void> typed = keys->typeCharacter(character, {});
        ASSERT_FALSE(typed);
        EXPECT_EQ(typed.error().code, QStringLiteral("keyinjection.not-in-layout"));
    }
    const Result<void> pasted = keys->postPaste(PasteChord::control, [] { return false; });
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().code, QStringLiteral("keyinjection.target-left"));
    ASSERT_TRUE(keys->typeCharacter(QStringLiteral("\n"), {}));
    // The Return is the first key after the session's Shift tap.
    EXPECT_EQ(portal->linesUntil(QStringLiteral("key 0xff0d 0")),
              QStringList({"select types=1", "start", "key 0xffe1 1", "key 0xffe1 0", "key 0xff0d 1", "key 0xff0d 0"}));
}

TEST_F(PortalKeyInjectorTest, AKeyBeforeTheSessionStartedFailsAndStartsIt)
{
    auto portal = startPortal(1, QStringLiteral("accept"));
    auto keys = makeInjector();
    const Result<void> typed = keys->typeCharacter(QStringLiteral("a"), {});
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error().code, QStringLiteral("keyinjection.portal-not-started"));
    EXPECT_TRUE(awaitState(*keys, State::started));
}

TEST_F(PortalKeyInjectorTest, TheKeptPermissionIsOfferedAtTheNextStartAndItsTokenNeverLogged)
{
    auto portal = startPortal(2, QStringLiteral("accept"));
    auto first = makeInjector();
    first->start();
    ASSERT_TRUE(awaitState(*first, State::started));
    EXPECT_EQ(portal->nextLine(), QStringLiteral("select persist_mode=2 types=1"));
    EXPECT_EQ(defaults.string(PortalKeyInjector::kRestoreTokenKey), QStringLiteral("token-1"));
    first.reset();

    auto second = makeInjector();
    second->start();
    ASSERT_TRUE(awaitState(*second, State::started));
    EXPECT_EQ(portal->linesUntil(QStringLiteral("select")).last(),
              QStringLiteral("select persist_mode=2 restore_token=token-1 types=1"));
    EXPECT_EQ(defaults.string(PortalKeyInjector::kRestoreTokenKey), QStringLiteral("token-2"));
    ASSERT_FALSE(printed.isEmpty());
    for (const QString &line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("token-"))) << line.toStdString();
}

TEST_F(PortalKeyInjectorTest, ARefusedOrEndedSessionMakesTheRoadUnavailable)
{
    struct Case {
        const char *name;
        const char *mode;
        bool closeLater;
        const char *reason;
    };
    for (const Case &c :
         {Case{"denied dialog", "deny", false, "denied"}, Case{"closed later", "accept", true, "closed"}}) {
        SCOPED_TRACE(c.name);
        auto portal = startPortal(2, QLatin1String(c.mode));
        auto keys = makeInjector();
        QSignalSpy changes(keys.get(), &PortalKeyInjector::stateChanged);
        keys->start();
        ASSERT_FALSE(portal->linesUntil(QStringLiteral("start")).isEmpty());
        if (c.closeLater) {
            ASSERT_TRUE(awaitState(*keys, State::started));
            ASSERT_FALSE(portal->linesUntil(QStringLiteral("key 0xffe1 0")).isEmpty());
            portal->closeSession();
        }
        ASSERT_TRUE(awaitState(*keys, State::unavailable));
        EXPECT_EQ(keys->reason(), QLatin1String(c.reason));
        EXPECT_EQ(changes.last().at(0).value<State>(), State::unavailable);
        const Result<void> typed = keys->typeCharacter(QStringLiteral("a"), {});
        ASSERT_FALSE(typed);
        EXPECT_EQ(typed.error().code, QStringLiteral("keyinjection.portal-unavailable"));
        EXPECT_FALSE(keys->postPaste(PasteChord::control, {}));
        keys->start();  // the user answered once: no second dialog
        for (const QString &line : portal->linesSoFar())
            EXPECT_FALSE(line.startsWith(QStringLiteral("key")) || line == QStringLiteral("start"))
                << line.toStdString();
    }
}

TEST_F(PortalKeyInjectorTest, ADialogLeftOpenPastTheLimitIsClosedAndTheRoadUnavailable)
{
    auto portal = startPortal(1, QStringLiteral("silent"));
    auto keys = makeInjector();
    keys->start();
    ASSERT_FALSE(portal->linesUntil(QStringLiteral("start")).isEmpty());
    scheduler.advance(PortalKeyInjector::kDialogLimit);
    EXPECT_EQ(keys->state(), State::unavailable);
    EXPECT_EQ(keys->reason(), QStringLiteral("timeout"));
    EXPECT_EQ(portal->nextLine(), QStringLiteral("request-closed"));
}

TEST_F(PortalKeyInjectorTest, NoPortalOnTheBusMakesTheRoadUnavailable)
{
    auto keys = makeInjector();
    keys->start();
    ASSERT_TRUE(awaitState(*keys, State::unavailable));
    EXPECT_EQ(keys->reason(), QStringLiteral("no-portal"));
}

}  // namespace
}  // namespace parlendo
