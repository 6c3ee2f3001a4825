/*
 * Checks with fake sources how the session source chooses where key changes come from: the X11
 * source until a Wayland session is entered, then the first of the given roads that starts and is
 * not refused. The tests drive the fakes through raw pointers kept by the Rig and read the outcome
 * from the session's signals and state.
 */
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/keys/sessionmodifierkeysource.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The fakes are handed over to the session, and the Rig keeps plain pointers to drive them. Those
// pointers are good just as long as the session keeps the fakes.
struct Rig {
    Rig()
    {
        auto x11Source = std::make_unique<FakeModifierKeySource>();
        // Taken before the move, which leaves x11Source null.
        x11 = x11Source.get();
        session = std::make_unique<SessionModifierKeySource>(std::move(x11Source));
    }

    // Enters a Wayland session with `count` roads, kept as `roads`.
    void enterWayland(int count)
    {
        SessionModifierKeySource::Roads given;
        for (int i = 0; i < count; ++i) {
            given.push_back(std::make_unique<FakeModifierKeySource>());
            // Moving the list later hands over the owning pointers but not the objects, so these
            // addresses stay right.
            roads.push_back(static_cast<FakeModifierKeySource *>(given.back().get()));
        }
        session->enterWaylandSession(std::move(given));
    }

    FakeModifierKeySource *x11 = nullptr;
    std::vector<FakeModifierKeySource *> roads;
    std::unique_ptr<SessionModifierKeySource> session;
};

constexpr quint16 kRightControl = ModifierKey::RightControl;
constexpr quint64 kControl = ModifierFlag::Control;

TEST(SessionModifierKeySource, InAnX11SessionEveryKeyComesFromX11)
{
    Rig rig;
    QSignalSpy changes(rig.session.get(), &ModifierKeySource::modifiersChanged);
    ASSERT_TRUE(rig.session->start());

    rig.x11->change(kRightControl, kControl);

    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<quint16>(), kRightControl);
    EXPECT_TRUE(rig.session->bindingState().carrier.isEmpty());
}

// Entered while the hotkey listens: X11 stops, the road starts with the keys chosen before.
TEST(SessionModifierKeySource, AWaylandSessionHandsTheRunningStreamToItsRoad)
{
    Rig rig;
    rig.session->watchKeys({kRightControl, ModifierKey::LeftCommand});
    // Told before the road exists, so the session has to remember it, as it does the watched keys,
    // and pass both on.
    rig.session->setOwnKeysSending(true);
    ASSERT_TRUE(rig.session->start());
    QSignalSpy changes(rig.session.get(), &ModifierKeySource::modifiersChanged);

    rig.enterWayland(1);
    // Started again by hand, so that its change would be heard if the session still listened to
    // it. The two changes differ in their flags: the single one that arrives carries 0 and so came
    // from the road.
    rig.x11->start();
    rig.x11->change(kRightControl, kControl);
    rig.roads[0]->change(kRightControl, 0);

    EXPECT_TRUE(rig.roads[0]->isRunning());
    EXPECT_EQ(rig.roads[0]->watchedKeys(), (QList<quint16>{kRightControl, ModifierKey::LeftCommand}));
    EXPECT_TRUE(rig.roads[0]->ownKeysSending());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][1].value<quint64>(), 0u);
}

TEST(SessionModifierKeySource, WithoutARoadTheHotkeyFailsToStartAndSaysWhy)
{
    Rig rig;
    rig.enterWayland(0);
    // Created after the session was entered, so the one answer counted below comes from start().
    QSignalSpy answers(rig.session.get(), &ModifierKeySource::bindingChanged);

    const Result<void> started = rig.session->start();

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, QStringLiteral("keys.no-hotkey-road"));
    EXPECT_FALSE(rig.session->isRunning());
    EXPECT_FALSE(rig.x11->isRunning());
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(rig.session->bindingState().reason, SessionModifierKeySource::kNoHotkeyRoad);
}

// A road that cannot connect, or that the desktop refuses, hands over to the next; the last
// refusal is the answer the user sees.
TEST(SessionModifierKeySource, TheNextRoadTriesWhereOneFailsOrIsRefused)
{
    Rig rig;
    rig.enterWayland(3);
    // The first road fails inside start(), which moves on to the second within the same call and
    // still reports success.
    rig.roads[0]->failNextStarts(1);
    QSignalSpy changes(rig.session.get(), &ModifierKeySource::modifiersChanged);
    ASSERT_TRUE(rig.session->start());
    ASSERT_TRUE(rig.roads[1]->isRunning());

    rig.roads[1]->answer({QStringLiteral("global-shortcuts"), QStringLiteral("refused"), {}});
    ASSERT_TRUE(rig.roads[2]->isRunning());
    EXPECT_FALSE(rig.roads[1]->isRunning());
    rig.roads[2]->answer({QStringLiteral("kglobalaccel"), {}, {QStringLiteral("Ctrl")}});
    rig.roads[2]->change(kRightControl, kControl);
    EXPECT_EQ(rig.session->bindingState().triggers, QStringList{QStringLiteral("Ctrl")});
    EXPECT_EQ(changes.count(), 1);

    // This is the last road, so there is none to hand over to and its reason stays as the
    // session's state.
    rig.roads[2]->answer({QStringLiteral("kglobalaccel"), QStringLiteral("session-closed"), {}});
    EXPECT_EQ(rig.session->bindingState().reason, QStringLiteral("session-closed"));
}

}  // namespace
}  // namespace parlendo
