#pragma once

#include "platform/desktopsession/desktopsession.h"

namespace parlendo {

// The session of a family found through its bus names, with one road answered otherwise, as a key
// source or a permission answering after start would set it.
inline DesktopSession describeSessionWith(DesktopFamily family, DesktopRoad road, RoadAvailability availability)
{
    DesktopSession session = describeSession({family, FamilyEvidence::sessionBus});
    session.roads[size_t(road)] = std::move(availability);
    return session;
}

// A session told by the test: detect() makes it known at once (an X11 session unless set).
class FakeDesktopSessionProbe final : public DesktopSessionProbe {
public:
    explicit FakeDesktopSessionProbe(DesktopSession session = describeSession({}), QObject *parent = nullptr)
        : DesktopSessionProbe(parent),
          m_next(std::move(session))
    {}

    // The session detect() makes known, if it was not yet.
    void setSession(DesktopSession session) { m_next = std::move(session); }

    void detect() override
    {
        if (!session())
            setKnown(m_next);
    }

private:
    DesktopSession m_next;
};

}  // namespace parlendo
