#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace parlendo {

// Which empty keycodes of the layout carry which borrowed characters (keysyms).
//
// A target looks a keycode up in the keymap only when it handles the key, which a busy or stopped
// target does long after we sent it. So a keycode borrowed for a text keeps its character until a
// later text needs that keycode, and within one text no keycode carries two characters.
class SpareKeycodes {
public:
    struct Lease {
        unsigned keycode;
        bool remap;  // the keycode must be mapped to the keysym before the key goes out
    };

    // The layout's empty keycodes, the preferred first; forgets every borrowing.
    void reset(std::vector<unsigned> spares);
    // A new text: keycodes borrowed so far may be taken for other characters.
    void startText() { m_inText.clear(); }
    // The keycode to type `keysym` on: one that carries it already, else one no character of this
    // text holds (an empty one first, else the one borrowed longest ago). None when every spare
    // carries another character of this text.
    std::optional<Lease> lease(unsigned long keysym);
    // The borrowed keycodes and the keysym each carries.
    const std::map<unsigned, unsigned long> &borrowed() const { return m_borrowed; }
    // Every borrowed keycode was put back to empty.
    void returnAll() { m_borrowed.clear(); }
    bool isBorrowed(unsigned keycode) const { return m_borrowed.count(keycode) != 0; }
    bool isSpare(unsigned keycode) const;

private:
    std::optional<unsigned> freeKeycode() const;
    void use(unsigned keycode);

    std::vector<unsigned> m_spares;
    std::map<unsigned, unsigned long> m_borrowed;
    std::map<unsigned, std::uint64_t> m_lastUse;
    std::set<unsigned> m_inText;
    std::uint64_t m_uses = 0;
};

}  // namespace parlendo
