/*
 * Runs PortalKeyInjector against a scripted RemoteDesktop portal on a private D-Bus and compares
 * the script's lines with the requests and keys expected. Typically a test starts the script with
 * a version and a mode, makes an injector on the same bus, calls start() and waits for a state,
 * since the session is set up by messages that go back and forth. The defaults store belongs to
 * the fixture, so a second injector in the same test finds the token the first one kept. The
 * scheduler is a fake, so its time passes when a test advances it.
 */
#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "fixturescript.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/keyinjection/portal/portalkeyinjector.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;
using State = PortalKeyInjector::State;

// tests/fixtures/remote_desktop_portal.py on the bus: its lines tell what the injector asked.
class PortalDouble : public test::FixtureScript {
public:
    // The mode decides how the script treats the dialog: these tests use accept, deny and silent.
    // The version decides what may be asked, as persistence and restore tokens came with version 2
    // of the portal.
    PortalDouble(const QString &address, int version, const QString &mode)
        : FixtureScript(QStringLiteral("remote_desktop_portal"), {address, QString::number(version), mode})
    {}
    void closeSession() { write(QStringLiteral("close")); }
};

class PortalKeyInjectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus";
        setPrintSink([this](const QString &line) { printed << line; });
    }
    // The sink holds a pointer to this fixture, so it has to go before the fixture does.
    void TearDown() override { setPrintSink(nullptr); }

    std::unique_ptr<PortalDouble> startPortal(int version, const QString &mode)
    {
        auto portal = std::make_unique<PortalDouble>(bus.address(), version, mode);
        // Taking the ready line here keeps it out of later comparisons, and no injector is made
        // before the script has reported. EXPECT is used because ASSERT cannot return from a
        // function with a result.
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

    test::PrivateBus bus;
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
    // A trailing 1 is a press and 0 a release. After the tap, the paste chord presses 0xffe3 and
    // then 0xffe1, taps 0x76 and releases the two in reverse order.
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
    // The last entry is one visible character made of two code points, so it is passed as a whole
    // string and not as a single QChar.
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
    // Anything sent for the refused characters or the held back paste would stand ahead of this
    // key in the script's lines.
    ASSERT_TRUE(keys->typeCharacter(QStringLiteral("\n"), {}));
    // The Return is the first key after the session's Shift tap.
    EXPECT_EQ(portal->linesUntil(QStringLiteral("key 0xff0d 0")),
              QStringList({"select types=1", "start", "key 0xffe1 1", "key 0xffe1 0", "key 0xff0d 1", "key 0xff0d 0"}));
}

TEST_F(PortalKeyInjectorTest, AKeyBeforeTheSessionStartedFailsAndStartsIt)
{
    auto portal = startPortal(1, QStringLiteral("accept"));
    auto keys = makeInjector();
    // The test never calls start() itself, so the session that is awaited below can only come from
    // this failed key.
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
    // The first injector is gone before the second is made, so the permission can reach the second
    // only through the defaults store.
    first.reset();

    auto second = makeInjector();
    second->start();
    ASSERT_TRUE(awaitState(*second, State::started));
    // Lines left over from the first session come first here, so the last one, where the reading
    // stopped, is the second injector's request.
    EXPECT_EQ(portal->linesUntil(QStringLiteral("select")).last(),
              QStringLiteral("select persist_mode=2 restore_token=token-1 types=1"));
    // The second start brought a new token, which has to replace the one just used: token-1
    // becomes token-2.
    EXPECT_EQ(defaults.string(PortalKeyInjector::kRestoreTokenKey), QStringLiteral("token-2"));
    // With nothing printed, the loop below would pass without having checked a line.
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
        // Attached before start(), so that no state change is missed.
        QSignalSpy changes(keys.get(), &PortalKeyInjector::stateChanged);
        keys->start();
        // Reading up to the start line, and in the closed case up to the end of the Shift tap,
        // uses up the expected lines. What linesSoFar() gives at the end then dates from after
        // them.
        ASSERT_FALSE(portal->linesUntil(QStringLiteral("start")).isEmpty());
        if (c.closeLater) {
            ASSERT_TRUE(awaitState(*keys, State::started));
            // The session is closed only after its Shift tap has been read, or the tap's lines
            // would be taken below for keys sent too late.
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
    // The dialog request must have reached the script before the clock moves, so that the limit is
    // tested with a dialog open.
    ASSERT_FALSE(portal->linesUntil(QStringLiteral("start")).isEmpty());
    scheduler.advance(PortalKeyInjector::kDialogLimit);
    // Read without waiting: the limit has to take effect within advance().
    EXPECT_EQ(keys->state(), State::unavailable);
    EXPECT_EQ(keys->reason(), QStringLiteral("timeout"));
    // The script saw its request closed, so the dialog does not stay on screen after the injector
    // gave up.
    EXPECT_EQ(portal->nextLine(), QStringLiteral("request-closed"));
}

TEST_F(PortalKeyInjectorTest, NoPortalOnTheBusMakesTheRoadUnavailable)
{
    // No script is started here, so nothing on the private bus answers for the portal.
    auto keys = makeInjector();
    keys->start();
    ASSERT_TRUE(awaitState(*keys, State::unavailable));
    EXPECT_EQ(keys->reason(), QStringLiteral("no-portal"));
}

}  // namespace
}  // namespace parlendo
