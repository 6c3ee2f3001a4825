/*
 * Checks how two functions turn the outcome of opening a key-injection road into a
 * RoadAvailability. In the expected values one half is filled: the road's name when it can be
 * used, or a reason code when it cannot. portalKeysRoad works from a state and a reason that may
 * still change while the portal is asked, openedKeysRoad from the result of a connection attempt
 * that is already over.
 */
#include "services/sessionroads.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using State = PortalKeyInjector::State;

TEST(SessionRoads, ThePortalsAnswersBecomeTheKeysRoad)
{
    // The reason splits the unavailable rows: denied, ended and timeout share one answer, as do
    // no-portal, no-bus and portal-gone.
    const struct {
        State state;
        const char *reason;
        RoadAvailability road;
    } cases[] = {
        {State::idle, "", {{}, QStringLiteral("portal-waiting")}},
        {State::starting, "", {{}, QStringLiteral("portal-waiting")}},
        {State::started, "", {QStringLiteral("portal"), {}}},
        {State::unavailable, "denied", {{}, QStringLiteral("portal-refused")}},
        {State::unavailable, "ended", {{}, QStringLiteral("portal-refused")}},
        {State::unavailable, "timeout", {{}, QStringLiteral("portal-refused")}},
        {State::unavailable, "closed", {{}, QStringLiteral("portal-closed")}},
        {State::unavailable, "no-portal", {{}, QStringLiteral("portal-missing")}},
        {State::unavailable, "no-bus", {{}, QStringLiteral("portal-missing")}},
        {State::unavailable, "portal-gone", {{}, QStringLiteral("portal-missing")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(portalKeysRoad(c.state, QString::fromLatin1(c.reason)), c.road);
    }
}

TEST(SessionRoads, AKeyRoadThatConnectsAtOnceAnswersFromItsConnection)
{
    const RoadAvailability opened = openedKeysRoad({}, QStringLiteral("fake-input"));
    EXPECT_EQ(opened, (RoadAvailability{QStringLiteral("fake-input"), {}}));
    // The answer for a failure differs by road: fake-input has its own refusal code, the virtual
    // keyboard gives no-key-road.
    EXPECT_EQ(openedKeysRoad(Error::make(QStringLiteral("keyinjection.no-fake-input")), QStringLiteral("fake-input")),
              (RoadAvailability{{}, QStringLiteral("fake-input-refused")}));
    EXPECT_EQ(openedKeysRoad(Error::make(QStringLiteral("keyinjection.no-virtual-keyboard")),
                             QStringLiteral("virtual-keyboard")),
              (RoadAvailability{{}, QStringLiteral("no-key-road")}));
}

}  // namespace
}  // namespace parlendo
