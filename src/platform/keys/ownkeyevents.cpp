#include "platform/keys/ownkeyevents.h"

#include <algorithm>

namespace parlendo {

OwnKeyEvents &OwnKeyEvents::ofThisProcess()
{
    static OwnKeyEvents events;
    return events;
}

void OwnKeyEvents::startListening()
{
    // What was sent while nobody listened will never arrive.
    if (m_listeners++ == 0)
        m_expected.clear();
}

void OwnKeyEvents::stopListening()
{
    if (m_listeners > 0 && --m_listeners == 0)
        m_expected.clear();
}

void OwnKeyEvents::note(unsigned keycode, bool press)
{
    if (m_listeners > 0)
        m_expected.push_back({keycode, press, std::chrono::steady_clock::now()});
}

bool OwnKeyEvents::takeBack(unsigned keycode, bool press)
{
    // Events that never arrived (the server went away meanwhile) must not hide the user's later.
    const auto stale = std::chrono::steady_clock::now() - kExpiry;
    while (!m_expected.empty() && m_expected.front().sent < stale)
        m_expected.pop_front();
    const auto it = std::find_if(m_expected.begin(), m_expected.end(),
                                 [&](const Expected &e) { return e.keycode == keycode && e.press == press; });
    if (it == m_expected.end())
        return false;
    m_expected.erase(it);
    return true;
}

}  // namespace parlendo
