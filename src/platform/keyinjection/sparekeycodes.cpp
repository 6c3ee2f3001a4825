/*
 * Hands out keycodes per keysym, reusing a current borrowing before taking another keycode. Each
 * lease marks its keycode as held by the current text and stamps it from a growing counter, which
 * decides who gives way later.
 */
#include "platform/keyinjection/sparekeycodes.h"

#include <algorithm>
#include <utility>

namespace parlendo {

void SpareKeycodes::reset(std::vector<unsigned> spares)
{
    m_spares = std::move(spares);
    m_borrowed.clear();
    m_lastUse.clear();
    m_inText.clear();
}

std::optional<SpareKeycodes::Lease> SpareKeycodes::lease(unsigned long keysym)
{
    for (const auto &[keycode, carried] : m_borrowed) {
        if (carried == keysym) {
            use(keycode);
            return Lease{keycode, false};
        }
    }
    const std::optional<unsigned> keycode = freeKeycode();
    if (!keycode)
        return std::nullopt;
    m_borrowed[*keycode] = keysym;
    use(*keycode);
    return Lease{*keycode, true};
}

std::optional<unsigned> SpareKeycodes::freeKeycode() const
{
    std::optional<unsigned> oldest;
    for (unsigned keycode : m_spares) {
        if (m_inText.count(keycode))
            continue;
        if (!isBorrowed(keycode))
            return keycode;
        // With spares 255 and 254 leased in that order, a third keysym in the same text gets none;
        // after startText() it takes 255, whose stamp is lower. at() cannot miss, since lease()
        // stamps whatever it borrows.
        if (!oldest || m_lastUse.at(keycode) < m_lastUse.at(*oldest))
            oldest = keycode;
    }
    return oldest;
}

bool SpareKeycodes::isSpare(unsigned keycode) const
{
    return std::find(m_spares.begin(), m_spares.end(), keycode) != m_spares.end();
}

void SpareKeycodes::use(unsigned keycode)
{
    m_inText.insert(keycode);
    m_lastUse[keycode] = ++m_uses;
}

}  // namespace parlendo
