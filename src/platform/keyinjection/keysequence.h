#pragma once

#include <vector>

namespace parlendo {

struct KeyEvent {
    unsigned keycode;
    bool press;
    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

// The events of one chord (keys pressed in order, released in reverse) with the modifiers the
// user holds released before it and pressed again after it, so they neither combine with our
// keys nor stay released under the user's fingers.
std::vector<KeyEvent> chordEvents(const std::vector<unsigned> &held, const std::vector<unsigned> &chord);

}  // namespace parlendo
