/*
 * Runs a GlobalShortcutsKeySource against a scripted portal on a private bus and checks it from
 * both ends: the lines the portal prints show what the source asked for, and the source's binding
 * state and modifiersChanged signals show what it made of the answers. A test usually sets the
 * portal's behaviour, starts the source, waits for the bound state and then writes activations.
 * Bus traffic needs the Qt event loop and real time, so those checks wait; the limit on an
 * unanswered bind runs on the fake scheduler and passes when a test advances it.
 */
#include "core/fake/fakescheduler.h"
#include "fixturescript.h"
#include "platform/keys/portal/globalshortcutskeysource.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace parlendo {
namespace {

// An upper bound in real time for each wait; a wait ends as soon as its condition holds, so a
// passing test doesn't spend it.
constexpr int kWaitMs = 10000;
using Change = std::pair<quint16, quint64>;
const QString kCarrier = QStringLiteral("global-shortcuts");

// tests/fixtures/global_shortcuts_portal.py on the bus: its lines tell what the source asked.
class ShortcutsPortal : public test::FixtureScript {
public:
    ShortcutsPortal(const QString &address, const QStringList &options)
        : FixtureScript(QStringLiteral("global_shortcuts_portal"), QStringList{address} + options)
    {}
    // Sends the command and waits until the portal took it.
    void tell(const QString &command)
    {
        write(command);
        // Called for its wait, the lines are not used: a command still on its way when the source
        // starts could come too late for the bind it is meant to shape.
        linesSoFar();
    }
};

// A bound state has an empty reason and a lost one has no triggers. Tests compare the whole state,
// so a trigger left over after a loss, or triggers in another order, fail them.
KeyBindingState bound(const QStringList &triggers) { return {kCarrier, {}, triggers}; }
KeyBindingState lost(const QString &reason) { return {kCarrier, reason, {}}; }

// The portal and the source are locals of each test, so both are gone before the bus and the
// scheduler they use. Tests declare the portal first, which ends the source while its portal still
// runs, unless the test stops the portal itself.
class GlobalShortcutsKeySourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "no private bus"; }

    std::unique_ptr<ShortcutsPortal> startPortal(const QStringList &options = {})
    {
        auto portal = std::make_unique<ShortcutsPortal>(bus.address(), options);
        // Without this wait the source could start on a bus that has no portal yet and report
        // "no-portal".
        EXPECT_EQ(portal->nextLine(), QStringLiteral("ready"));
        return portal;
    }
    std::unique_ptr<GlobalShortcutsKeySource> startSource(const QList<quint16> &keys)
    {
        auto source = std::make_unique<GlobalShortcutsKeySource>(scheduler, bus.connect());
        // The spy is attached before the start, so it records from the first change on. A further
        // call replaces it, and the changes of an earlier source go with it.
        changes = std::make_unique<QSignalSpy>(source.get(), &ModifierKeySource::modifiersChanged);
        source->watchKeys(keys);
        // A successful start doesn't mean the keys are bound: that comes later through the event
        // loop, so callers await the bound state before they send activations.
        EXPECT_TRUE(source->start());
        return source;
    }
    static bool awaitState(const GlobalShortcutsKeySource &source, const KeyBindingState &state)
    {
        return QTest::qWaitFor([&] { return source.bindingState() == state; }, kWaitMs);
    }
    // The modifier changes so far, once there are at least `count`.
    QList<Change> awaitChanges(qsizetype count)
    {
        // The count is a total since the spy was made, not a number of new changes: waiting for 2
        // after having waited for 1 returns the first one again. Too few changes fail the test
        // without ending it, and changes beyond the count are returned too, so comparing with an
        // exact list also catches surplus ones that are already in.
        QList<Change> seen;
        if (!QTest::qWaitFor([&] { return changes->size() >= count; }, kWaitMs))
            ADD_FAILURE() << "only " << changes->size() << " of " << count << " changes came";
        for (const QList<QVariant> &change : std::as_const(*changes))
            seen << Change{change.at(0).value<quint16>(), change.at(1).value<quint64>()};
        return seen;
    }

    test::PrivateBus bus;
    FakeScheduler scheduler;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(GlobalShortcutsKeySourceTest, TheAppRegistersItsIdBeforeItsSessionAndBindsEachKeyAloneAndWithShift)
{
    struct Case {
        const char *name;
        QStringList portalOptions;
        QStringList linesBeforeTheSession;
    };
    for (const Case &c : {Case{"registry", {}, {QStringLiteral("register com.dev.ParlendoAi")}},
                          Case{"portal without a registry", {QStringLiteral("--no-registry")}, {}}}) {
        SCOPED_TRACE(c.name);
        auto portal = startPortal(c.portalOptions);
        // Right Control is given twice but must be bound once, and Left Shift gets no second
        // shortcut with Shift: three entries here make the three shortcuts of the bind line below.
        auto source = startSource({ModifierKey::RightControl, ModifierKey::LeftShift, ModifierKey::RightControl});
        const QStringList expected =
            c.linesBeforeTheSession
            + QStringList{QStringLiteral("create-session"),
                          QStringLiteral("bind Control_R=Control_R SHIFT+Control_R=SHIFT+Control_R Shift_L=Shift_L")};
        // The lines up to and including the bind are compared as one list, which also pins their
        // order: registration, where there is a registry, then the session, then the bind.
        EXPECT_EQ(portal->linesUntil(QStringLiteral("bind")), expected);
        EXPECT_TRUE(awaitState(*source, bound({"Control_R", "SHIFT + Control_R", "Shift_L"})))
            << source->bindingState().reason.toStdString();
    }
}

TEST(GlobalShortcutsKeySourceAppId, IsTheNameOfTheDesktopEntryTheAppInstalls)
{
    const QByteArray entry = (GlobalShortcutsKeySource::kAppId + QStringLiteral(".desktop")).toUtf8();
    // Both files must hold the id literally, so changing it in the code alone fails here.
    for (const char *writer : {"scripts/run", "cmake/ParlendoInstallDesktopEntry.cmake"}) {
        SCOPED_TRACE(writer);
        QFile file(QStringLiteral(PARLENDO_SOURCE_DIR "/") + QLatin1String(writer));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(entry));
    }
}

TEST_F(GlobalShortcutsKeySourceTest, ActivationsArePressesAndDeactivationsReleases)
{
    auto portal = startPortal();
    auto source = startSource({ModifierKey::RightControl, ModifierKey::LeftOption});
    ASSERT_TRUE(awaitState(*source, bound({"Control_R", "SHIFT + Control_R", "Alt_L", "SHIFT + Alt_L"})));
    // A hold, another application's shortcut of the same id, a hold with Shift (the translating
    // road), and a double tap.
    for (const char *command :
         {"activate Control_R", "deactivate Control_R", "activate-foreign Control_R", "activate SHIFT+Control_R",
          "deactivate SHIFT+Control_R", "activate Alt_L", "deactivate Alt_L", "activate Alt_L", "deactivate Alt_L"})
        portal->write(QLatin1String(command));
    // Nine commands give eight changes. Had the foreign activation counted, a press with Control
    // alone would stand third, before the one with Control and Shift. A release carries no flags,
    // even after a press with Shift.
    EXPECT_EQ(awaitChanges(8), (QList<Change>{{ModifierKey::RightControl, ModifierFlag::Control},
                                              {ModifierKey::RightControl, 0},
                                              {ModifierKey::RightControl, ModifierFlag::Control | ModifierFlag::Shift},
                                              {ModifierKey::RightControl, 0},
                                              {ModifierKey::LeftOption, ModifierFlag::Option},
                                              {ModifierKey::LeftOption, 0},
                                              {ModifierKey::LeftOption, ModifierFlag::Option},
                                              {ModifierKey::LeftOption, 0}}));
}

TEST_F(GlobalShortcutsKeySourceTest, ARefusedBindOrAClosedSessionGivesItsReasonAndNoPresses)
{
    struct Case {
        const char *name;
        const char *beforeBind;
        bool closeWhileHeld;
        const char *reason;
    };
    for (const Case &c :
         {Case{"bind cancelled", "refuse 1", false, "refused"}, Case{"bind ended", "refuse 2", false, "refused"},
          Case{"session closed by the desktop", nullptr, true, "session-closed"}}) {
        SCOPED_TRACE(c.name);
        auto portal = startPortal();
        // Given before the source starts, so that it meets the first bind. It covers that bind
        // alone: the second one below succeeds on the same portal with no further command.
        if (c.beforeBind)
            portal->tell(QLatin1String(c.beforeBind));
        auto source = startSource({ModifierKey::RightControl});
        QList<Change> expected;
        if (c.closeWhileHeld) {
            ASSERT_TRUE(awaitState(*source, bound({"Control_R", "SHIFT + Control_R"})));
            portal->write(QStringLiteral("activate Control_R"));
            ASSERT_EQ(awaitChanges(1).size(), 1);
            portal->write(QStringLiteral("close"));
            // The held key is let go with the binding.
            expected = {{ModifierKey::RightControl, ModifierFlag::Control}, {ModifierKey::RightControl, 0}};
        }
        ASSERT_TRUE(awaitState(*source, lost(QLatin1String(c.reason))));
        // After a refusal the source closes the session itself, and the portal's line shows it.
        // Waiting for that line also makes sure the activation below really comes after the
        // session's end.
        if (!c.closeWhileHeld) {
            EXPECT_FALSE(portal->linesUntil(QStringLiteral("session-closed")).isEmpty());
        }

        // A late activation of the lost session, then a new session binding the same shortcut
        // again: only the new session's press counts.
        portal->tell(QStringLiteral("activate Control_R"));
        source->watchKeys({ModifierKey::RightControl, ModifierKey::LeftOption});
        ASSERT_TRUE(awaitState(*source, bound({"Control_R", "SHIFT + Control_R", "Alt_L", "SHIFT + Alt_L"})));
        portal->write(QStringLiteral("activate Alt_L"));
        // The new press doubles as a marker: had the late activation counted, a Right Control
        // press would stand before it. The list has one change after a refusal and three after a
        // close with the key held.
        expected << Change{ModifierKey::LeftOption, ModifierFlag::Option};
        EXPECT_EQ(awaitChanges(expected.size()), expected);
        changes->clear();
    }
}

TEST_F(GlobalShortcutsKeySourceTest, APortalLeavingTheBusLosesTheBindingAndLetsTheHeldKeyGo)
{
    auto portal = startPortal();
    auto source = startSource({ModifierKey::RightOption});
    ASSERT_TRUE(awaitState(*source, bound({"Alt_R", "SHIFT + Alt_R"})));
    portal->write(QStringLiteral("activate SHIFT+Alt_R"));
    ASSERT_EQ(awaitChanges(1).size(), 1);
    // Ends the portal with the key still down. No deactivation is sent, so the release expected
    // below has to come from the source itself.
    portal.reset();
    EXPECT_TRUE(awaitState(*source, lost(QStringLiteral("connection-lost"))));
    EXPECT_EQ(awaitChanges(2), (QList<Change>{{ModifierKey::RightOption, ModifierFlag::Option | ModifierFlag::Shift},
                                              {ModifierKey::RightOption, 0}}));
}

TEST_F(GlobalShortcutsKeySourceTest, TheTriggersAreTheOnesTheDesktopNames)
{
    auto portal = startPortal();
    // The desktop binds the key alone as a chord of its choosing.
    portal->tell(QStringLiteral("assign Control_R=CTRL+ALT+space"));
    auto source = startSource({ModifierKey::RightControl});
    ASSERT_TRUE(awaitState(*source, bound({"CTRL + ALT + space", "SHIFT + Control_R"})));

    portal->write(QStringLiteral("change SHIFT+Control_R=SHIFT+F12"));
    EXPECT_TRUE(awaitState(*source, bound({"CTRL + ALT + space", "SHIFT + F12"})));
    // The user takes the trigger away from one, then from the other.
    portal->write(QStringLiteral("change Control_R="));
    // A shortcut without a trigger drops out of the list while the other keeps the binding alive;
    // once neither has one, the binding counts as lost.
    EXPECT_TRUE(awaitState(*source, bound({"SHIFT + F12"})));
    portal->write(QStringLiteral("change SHIFT+Control_R="));
    EXPECT_TRUE(awaitState(*source, lost(QStringLiteral("none-bound"))));
}

TEST_F(GlobalShortcutsKeySourceTest, ABindAnsweredWithoutItsListIsFollowedByTheList)
{
    auto portal = startPortal();
    portal->tell(QStringLiteral("answer-without-list"));
    auto source = startSource({ModifierKey::LeftShift});
    // The portal prints this line when the source asks for the list, which shows that the triggers
    // below came from a second request and not from the bind's answer.
    EXPECT_EQ(portal->linesUntil(QStringLiteral("list")).last(), QStringLiteral("list"));
    EXPECT_TRUE(awaitState(*source, bound({"Shift_L"})));
}

TEST_F(GlobalShortcutsKeySourceTest, NewKeysAreBoundInANewSessionAndStopEndsIt)
{
    auto portal = startPortal();
    auto source = startSource({ModifierKey::RightControl});
    // Reads away the lines of the first session, so the next comparison begins with what the
    // change of keys causes.
    ASSERT_FALSE(portal->linesUntil(QStringLiteral("bind")).isEmpty());
    ASSERT_TRUE(awaitState(*source, bound({"Control_R", "SHIFT + Control_R"})));

    source->watchKeys({ModifierKey::LeftCommand});
    // The old session is closed before the new one is created, and the app id is not registered a
    // second time.
    EXPECT_EQ(portal->linesUntil(QStringLiteral("bind")),
              QStringList({"session-closed", "create-session", "bind Super_L=Super_L SHIFT+Super_L=SHIFT+Super_L"}));
    EXPECT_TRUE(awaitState(*source, bound({"Super_L", "SHIFT + Super_L"})));

    source->stop();
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(portal->nextLine(), QStringLiteral("session-closed"));
}

TEST_F(GlobalShortcutsKeySourceTest, ActivationsWhileOurOwnKeysAreSentAreNotTheUsers)
{
    auto portal = startPortal();
    auto source = startSource({ModifierKey::LeftControl});
    ASSERT_TRUE(awaitState(*source, bound({"Control_L", "SHIFT + Control_L"})));
    source->setOwnKeysSending(true);
    portal->write(QStringLiteral("activate Control_L"));
    portal->write(QStringLiteral("deactivate Control_L"));
    // The portal's signals come in order: once this change is in, so are the two before it.
    portal->write(QStringLiteral("change SHIFT+Control_L=SHIFT+F1"));
    ASSERT_TRUE(awaitState(*source, bound({"Control_L", "SHIFT + F1"})));
    source->setOwnKeysSending(false);
    portal->write(QStringLiteral("activate Control_L"));
    // The ignored press has the same key and flags as this one, so the length of the list is what
    // tells them apart: had the first pair counted, both changes would already be in and the list
    // would hold at least two.
    EXPECT_EQ(awaitChanges(1), (QList<Change>{{ModifierKey::LeftControl, ModifierFlag::Control}}));
}

TEST_F(GlobalShortcutsKeySourceTest, WithoutAPortalTheBindingIsLostAndWithoutABusStartFails)
{
    auto source = startSource({ModifierKey::RightControl});
    // A bus without a portal doesn't fail the start, which startSource expects to succeed; the
    // loss shows up in the state afterwards. A connection that never reached a bus, as below,
    // fails the start itself.
    EXPECT_TRUE(awaitState(*source, lost(QStringLiteral("no-portal"))));

    GlobalShortcutsKeySource unreachable(
        scheduler,
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
    const Result<void> started = unreachable.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, QStringLiteral("keys.no-bus"));
    EXPECT_FALSE(unreachable.isRunning());
    // Qt keeps a named connection until it is disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(GlobalShortcutsKeySourceTest, ABindLeftUnansweredPastTheLimitIsClosedAndLost)
{
    auto portal = startPortal();
    portal->tell(QStringLiteral("silent"));
    auto source = startSource({ModifierKey::RightControl});
    // The bind has to be pending before the clock moves, or the limit would pass with nothing
    // waiting on it.
    ASSERT_FALSE(portal->linesUntil(QStringLiteral("bind")).isEmpty());
    scheduler.advance(GlobalShortcutsKeySource::kDialogLimit);
    // Checked without waiting: the limit runs out inside the advance call, so the state has
    // already changed when it returns. The portal's lines still have to travel and are awaited.
    EXPECT_EQ(source->bindingState(), lost(QStringLiteral("timeout")));
    EXPECT_EQ(portal->linesUntil(QStringLiteral("session-closed")), QStringList({"request-closed", "session-closed"}));
}

}  // namespace
}  // namespace parlendo
