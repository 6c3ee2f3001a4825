/*
 * Builds key event lists for a chord and for restoring modifiers afterwards; nothing is sent here.
 */
#include "platform/keyinjection/keysequence.h"

namespace parlendo {

std::vector<KeyEvent> chordEvents(const std::vector<unsigned> &held, const std::vector<unsigned> &chord)
{
    std::vector<KeyEvent> events;
    for (unsigned keycode : held)
        events.push_back({keycode, false});
    for (unsigned keycode : chord)
        events.push_back({keycode, true});
    // With held {50} and chord {37, 55} the list is 50 up, 37 down, 55 down, 55 up, 37 up.
    for (auto it = chord.rbegin(); it != chord.rend(); ++it)
        events.push_back({*it, false});
    return events;
}

std::vector<KeyEvent> pressAgainEvents(const std::vector<unsigned> &released)
{
    std::vector<KeyEvent> events;
    for (auto it = released.rbegin(); it != released.rend(); ++it)
        events.push_back({*it, true});
    return events;
}

}  // namespace parlendo
