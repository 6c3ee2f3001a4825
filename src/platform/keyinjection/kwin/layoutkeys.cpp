/*
 * Compiles an xkb keymap and searches one of its layouts for the key that gives a keysym. Both
 * factories build the keymap in a short-lived context and hand it to the private constructor,
 * which takes ownership of it. The layout and Shift mask fixed there steer each keyFor() search,
 * which changes nothing.
 */
#include "platform/keyinjection/kwin/layoutkeys.h"

#include <xkbcommon/xkbcommon.h>

namespace parlendo {

namespace {

// xkb numbers keys as evdev does, 8 higher (the X11 protocol reserves the first eight).
constexpr std::uint32_t kEvdevOffset = 8;

struct ContextUnref {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
using ContextPtr = std::unique_ptr<xkb_context, ContextUnref>;

}  // namespace

void LayoutKeys::KeymapUnref::operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }

std::unique_ptr<LayoutKeys> LayoutKeys::fromKeymapText(const std::string &text, std::uint32_t layout)
{
    // May go when the function returns: a keymap holds its own reference to its context.
    const ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return nullptr;
    xkb_keymap *keymap =
        xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return keymap ? std::unique_ptr<LayoutKeys>(new LayoutKeys(keymap, layout)) : nullptr;
}

std::unique_ptr<LayoutKeys> LayoutKeys::fromDefaults()
{
    const ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return nullptr;
    xkb_keymap *keymap = xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return keymap ? std::unique_ptr<LayoutKeys>(new LayoutKeys(keymap, 0)) : nullptr;
}

// A layout index past the end falls back to the first: with two layouts, 2 becomes 0.
LayoutKeys::LayoutKeys(xkb_keymap *keymap, std::uint32_t layout)
    : m_keymap(keymap),
      m_layout(layout < xkb_keymap_num_layouts(keymap) ? layout : 0),
      m_shiftMask(1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT))
{}

LayoutKeys::~LayoutKeys() = default;

std::optional<LayoutKeys::Key> LayoutKeys::keyFor(std::uint32_t keysym) const
{
    xkb_keymap *keymap = m_keymap.get();
    // The whole keymap is searched unshifted first, so an unshifted key wins over a shifted one
    // with a lower code.
    for (const bool shifted : {false, true}) {
        const xkb_mod_mask_t wanted = shifted ? m_shiftMask : 0;
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
            // Subtracting the offset from such a code would wrap around, as the type is unsigned.
            if (code < kEvdevOffset)
                continue;
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, m_layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t *syms = nullptr;
                // A level that gives several keysyms at once is passed over, since its key would
                // type more than the one wanted.
                if (xkb_keymap_key_get_syms_by_level(keymap, code, m_layout, level, &syms) != 1 || syms[0] != keysym)
                    continue;
                xkb_mod_mask_t masks[8];
                const std::size_t count = xkb_keymap_key_get_mods_for_level(keymap, code, m_layout, level, masks, 8);
                for (std::size_t i = 0; i < count; ++i) {
                    // Equality, not overlap: a level reached by Shift together with another
                    // modifier does not count. A match on xkb code 38 returns evdev code 30.
                    if (masks[i] == wanted)
                        return Key{code - kEvdevOffset, shifted};
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace parlendo
