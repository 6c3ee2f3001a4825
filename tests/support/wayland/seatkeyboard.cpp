/*
 * Plays a keyboard on a Wayland seat through the virtual-keyboard protocol. Construction connects,
 * binds the seat and the manager, creates the keyboard and uploads a keymap, from which the
 * modifier masks are also taken. From then on send() passes on each key, updates the held
 * modifiers where the key has one, and waits for a roundtrip. If the connection or a global is
 * missing, m_keyboard stays null and keys return false.
 */
#include "seatkeyboard.h"

#include "platform/wayland/waylandconnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>

namespace parlendo::test {

SeatKeyboard::SeatKeyboard(const QString &socket, const char *layout)
{
    auto opened = WaylandConnection::open(socket);
    if (!opened)
        return;
    m_connection = std::move(opened).value();
    m_seat = static_cast<wl_seat *>(m_connection->bind(&wl_seat_interface, 1));
    m_manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
        m_connection->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (m_seat && m_manager) {
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_seat);
        uploadKeymap(layout);
    }
}

SeatKeyboard::~SeatKeyboard()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        zwp_virtual_keyboard_manager_v1_destroy(m_manager);
    if (m_seat)
        wl_seat_destroy(m_seat);
    // Waits until the compositor has handled the destroy requests, so the keyboard has left the
    // seat before the connection closes.
    if (m_connection)
        (void)m_connection->roundtrip();
}

bool SeatKeyboard::press(std::uint32_t key) { return send(key, WL_KEYBOARD_KEY_STATE_PRESSED); }

bool SeatKeyboard::release(std::uint32_t key) { return send(key, WL_KEYBOARD_KEY_STATE_RELEASED); }

bool SeatKeyboard::send(std::uint32_t key, std::uint32_t state)
{
    if (!m_keyboard)
        return false;
    zwp_virtual_keyboard_v1_key(m_keyboard, 0, key, state);
    // A real keyboard's modifiers change after its key, as the compositor's own keymap state does.
    if (const std::uint32_t mask = modifierOf(key)) {
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
            m_held[key] = mask;
        else
            m_held.erase(key);
        // Rebuilt from the keys still down rather than by clearing one bit: with both Control keys
        // held, releasing the left one keeps Control set through the right one.
        std::uint32_t depressed = 0;
        for (const auto &[heldKey, heldMask] : m_held)
            depressed |= heldMask;
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, depressed, 0, 0, 0);
    }
    return m_connection->roundtrip().ok();
}

// Zero stands for a key without a tracked modifier, letters and kRightAlt included; send() then
// makes no modifiers request.
std::uint32_t SeatKeyboard::modifierOf(std::uint32_t key) const
{
    if (key == kLeftControl || key == kRightControl)
        return m_controlMask;
    return key == kLeftShift ? m_shiftMask : 0;
}

void SeatKeyboard::uploadKeymap(const char *layout)
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // xkb gives an index, the protocol takes a bit mask: index 2 becomes 1 << 2 = 4.
    m_controlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    m_shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating null byte counts, as the receiver maps the keymap as a C string.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("seat-keymap", MFD_CLOEXEC);
    // The protocol wants a keymap before the first key. libwayland duplicates the descriptor as it
    // queues the request, so ours can be closed right after.
    if (::write(fd, text, size) == ssize_t(size))
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(size));
    ::close(fd);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

}  // namespace parlendo::test
