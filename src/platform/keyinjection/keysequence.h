#pragma once

#include <vector>

namespace parlendo {

struct KeyEvent {
    unsigned keycode;
    bool press;
    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

// The events of one chord (keys pressed in order, released in reverse) with the modifiers held
// released before it, so they do not combine with our keys.
std::vector<KeyEvent> chordEvents(const std::vector<unsigned> &held, const std::vector<unsigned> &chord);
// The presses that put back the modifiers released for a chord, so they do not stay released
// under the user's fingers: in reverse order of their release.
std::vector<KeyEvent> pressAgainEvents(const std::vector<unsigned> &released);

}  // namespace parlendo
