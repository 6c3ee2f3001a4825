/*
 * Matches arriving key events against a queue of those sent, and keeps one bitset of keys held by
 * us and one of keys held by the user. note() fills the queue and takeBack() empties it, while
 * userKey() records the edges left over and may call the follower. The queue and the user's keys
 * are kept only while the listener count is above zero.
 */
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
    if (m_listeners++ == 0) {
        m_expected.clear();
        m_userHeld.reset();
    }
}

void OwnKeyEvents::stopListening()
{
    if (m_listeners > 0 && --m_listeners == 0) {
        m_expected.clear();
        m_userHeld.reset();
    }
}

void OwnKeyEvents::note(unsigned keycode, bool press)
{
    // Recorded even with no listener, and not cleared with the queue, because a key we pressed
    // stays down whoever listens.
    if (keycode < kKeys)
        m_ourHeld.set(keycode, press);
    if (m_listeners > 0)
        m_expected.push_back({keycode, press, std::chrono::steady_clock::now()});
}

bool OwnKeyEvents::takeBack(unsigned keycode, bool press)
{
    // Events that never arrived (the server went away meanwhile) must not hide the user's later.
    const auto stale = std::chrono::steady_clock::now() - kExpiry;
    // The oldest note is in front, so the first fresh one ends the search.
    while (!m_expected.empty() && m_expected.front().sent < stale)
        m_expected.pop_front();
    // The whole queue is searched, so a note whose event got lost does not block those behind it.
    const auto it = std::find_if(m_expected.begin(), m_expected.end(),
                                 [&](const Expected &e) { return e.keycode == keycode && e.press == press; });
    if (it == m_expected.end())
        return false;
    m_expected.erase(it);
    return true;
}

void OwnKeyEvents::userKey(unsigned keycode, bool press)
{
    if (keycode >= kKeys || m_listeners == 0)
        return;
    // Set before the follower runs, so userHolds() already answers false inside it.
    m_userHeld.set(keycode, press);
    // Our re-press of a key the user held would otherwise outlast the user's hold.
    if (!press && m_ourHeld.test(keycode) && m_follower)
        m_follower(keycode);
}

void OwnKeyEvents::setReleaseFollower(const void *owner, ReleaseFollower follower)
{
    m_followerOwner = owner;
    m_follower = std::move(follower);
}

void OwnKeyEvents::dropReleaseFollower(const void *owner)
{
    if (m_followerOwner != owner)
        return;
    m_followerOwner = nullptr;
    m_follower = nullptr;
}

std::vector<unsigned> OwnKeyEvents::heldOnlyByUs() const
{
    std::vector<unsigned> keys;
    if (m_listeners == 0)
        return keys;
    for (unsigned keycode = 0; keycode < kKeys; ++keycode) {
        if (m_ourHeld.test(keycode) && !m_userHeld.test(keycode))
            keys.push_back(keycode);
    }
    return keys;
}

}  // namespace parlendo
