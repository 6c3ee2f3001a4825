#pragma once

#include "platform/desktopsession/desktopsession.h"

namespace parlendo {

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
