#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace parlendo {
class WaylandConnection;
}

namespace parlendo::test {

// A keyboard of the seat with the US layout, as a user's keyboard: its modifier keys leave their
// modifiers held (Control, Shift) while down. Each key waits until the compositor has handled it.
class UsKeyboard {
public:
    // evdev codes
    static constexpr std::uint32_t kLeftControl = 29;
    static constexpr std::uint32_t kA = 30;
    static constexpr std::uint32_t kLeftShift = 42;
    static constexpr std::uint32_t kF12 = 88;
    static constexpr std::uint32_t kRightControl = 97;

    // `socket`: the compositor's, as WaylandConnection::open takes it; empty for the session's.
    explicit UsKeyboard(const QString &socket = {});
    ~UsKeyboard();
    UsKeyboard(const UsKeyboard &) = delete;
    UsKeyboard &operator=(const UsKeyboard &) = delete;

    bool isReady() const { return m_keyboard != nullptr; }
    bool press(std::uint32_t key);
    bool release(std::uint32_t key);
    bool tap(std::uint32_t key) { return press(key) && release(key); }

private:
    bool send(std::uint32_t key, std::uint32_t state);
    std::uint32_t modifierOf(std::uint32_t key) const;
    void uploadKeymap();

    std::unique_ptr<WaylandConnection> m_connection;
    wl_seat *m_seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *m_manager = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    std::uint32_t m_controlMask = 0;
    std::uint32_t m_shiftMask = 0;
    std::map<std::uint32_t, std::uint32_t> m_held;  // modifier keys down, with their masks
};

}  // namespace parlendo::test
