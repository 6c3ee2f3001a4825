#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_keymap;

namespace parlendo {

// The keys of one layout of an xkb keymap, as a keyboard's evdev codes: which key, with or without
// Shift, gives a keysym. Only keysyms on a key's first two levels of that layout count, so no
// AltGr or other modifier the device cannot be sure of takes part.
class LayoutKeys {
public:
    struct Key {
        std::uint32_t evdevCode;
        bool shifted;
    };

    // Null when the text does not compile as a keymap.
    static std::unique_ptr<LayoutKeys> fromKeymapText(const std::string &text, std::uint32_t layout = 0);
    // The keymap xkbcommon builds from its defaults and the XKB_DEFAULT_* variables.
    static std::unique_ptr<LayoutKeys> fromDefaults();
    ~LayoutKeys();

    // The key with the fewest modifiers, lowest code first; nothing when the layout lacks the keysym.
    std::optional<Key> keyFor(std::uint32_t keysym) const;

private:
    LayoutKeys(xkb_keymap *keymap, std::uint32_t layout);

    struct KeymapUnref {
        void operator()(xkb_keymap *keymap) const;
    };
    std::unique_ptr<xkb_keymap, KeymapUnref> m_keymap;
    std::uint32_t m_layout;
    std::uint32_t m_shiftMask;
};

}  // namespace parlendo
