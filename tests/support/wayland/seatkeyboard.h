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

// A keyboard of the seat with an xkb layout (US unless told), as a user's keyboard: its Control and
// Shift keys leave their modifiers held while down. Each key waits until the compositor has
// handled it.
class SeatKeyboard {
public:
    // evdev codes
    static constexpr std::uint32_t kLeftControl = 29;
    static constexpr std::uint32_t kA = 30;
    static constexpr std::uint32_t kLeftShift = 42;
    static constexpr std::uint32_t kF12 = 88;
    static constexpr std::uint32_t kRightControl = 97;
    static constexpr std::uint32_t kRightAlt = 100;

    // `socket`: the compositor's, as WaylandConnection::open takes it; empty for the session's.
    explicit SeatKeyboard(const QString &socket = {}, const char *layout = "us");
    ~SeatKeyboard();
    SeatKeyboard(const SeatKeyboard &) = delete;
    SeatKeyboard &operator=(const SeatKeyboard &) = delete;

    bool isReady() const { return m_keyboard != nullptr; }
    bool press(std::uint32_t key);
    bool release(std::uint32_t key);
    bool tap(std::uint32_t key) { return press(key) && release(key); }

private:
    bool send(std::uint32_t key, std::uint32_t state);
    std::uint32_t modifierOf(std::uint32_t key) const;
    void uploadKeymap(const char *layout);

    std::unique_ptr<WaylandConnection> m_connection;
    wl_seat *m_seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *m_manager = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    std::uint32_t m_controlMask = 0;
    std::uint32_t m_shiftMask = 0;
    std::map<std::uint32_t, std::uint32_t> m_held;  // modifier keys down, with their masks
};

}  // namespace parlendo::test
