#pragma once

#include "platform/keyinjection/keyinjector.h"
#include "platform/wayland/waylandconnection.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace parlendo {

class LayoutKeys;

// Key events through KWin's fake-input protocol (org_kde_kwin_fake_input), the road into native
// Wayland windows on Plasma, on a Wayland connection of its own to the session's compositor,
// opened on first use (or by open()) and again after it was lost.
//
// The device sends evdev key codes, which KWin reads through the session's keymap like those of a
// real keyboard: a character is typed as the key (with Shift where needed) that gives it in the
// session's active layout, and a character that layout lacks cannot be typed (canType() is false,
// typeCharacter fails with keyinjection.not-in-layout and sends nothing) and goes by paste. The
// layout is read once per connection from the keymap KWin gives the seat's keyboard.
//
// KWin offers the protocol only to programs it trusts: with its permission checks on (as in a
// Plasma session), the program's installed desktop entry must name org_kde_kwin_fake_input in
// X-KDE-Wayland-Interfaces, with an Exec whose program is this executable.
//
// KWin merges the device's keys with those of the real keyboards, so a modifier the user still
// holds combines with ours. The first key of a new device is preceded by a Shift tap, since the
// target's first key of a keyboard that just appeared is lost. GUI thread only.
class FakeInputKeyInjector final : public KeyInjector {
public:
    // `socket`: the compositor's socket as WaylandConnection::open takes it; empty for the session's.
    explicit FakeInputKeyInjector(QString socket = {});
    ~FakeInputKeyInjector() override;
    FakeInputKeyInjector(const FakeInputKeyInjector &) = delete;
    FakeInputKeyInjector &operator=(const FakeInputKeyInjector &) = delete;

    // Connects, authenticates and reads the layout now. Fails with the errors of
    // WaylandConnection::open, keyinjection.no-fake-input (KWin does not offer the protocol to this
    // program: no KWin, or its permission check refused), keyinjection.no-seat or
    // keyinjection.keymap-failed.
    Result<void> open();

    // Fail as open() does, or with keyinjection.not-in-layout, keyinjection.target-left or wayland.lost.
    Result<void> postPaste(PasteChord chord, const TargetCheck &onTarget) override;
    Result<void> postBackspace() override;
    Result<void> typeCharacter(const QString &character, const TargetCheck &onTarget) override;
    // False also while the compositor cannot be reached: nothing can be typed then.
    bool canType(const QString &character) const override;
    void startText(const QString &) override {}
    // Every chord releases its keys before it returns: our device holds nothing between texts.
    void finishText() override {}
    // Not known here: the compositor tells no client which window has the focus.
    std::optional<QString> focusedWindowClass() override { return std::nullopt; }

    // Told true right before keys go out and false once the compositor has handled them, for a
    // key source that cannot tell our keys from the user's. With an observer every chord waits
    // for the compositor.
    using SendingObserver = std::function<void(bool sending)>;
    void setSendingObserver(SendingObserver observer) { m_sendingObserver = std::move(observer); }

private:
    struct Device;
    struct Press {
        std::uint32_t evdevCode;
        bool withShift;
    };

    Result<void> ensureOpen() const;
    Result<std::vector<Press>> pressesFor(const QString &character) const;
    Result<void> sendChord(const std::vector<std::uint32_t> &evdevCodes, const TargetCheck &onTarget);
    void sendKey(std::uint32_t evdevCode, bool press);
    Result<void> handOver();

    QString m_socket;
    // Opened by const canType() too: the connection is a cache of the compositor's state.
    mutable std::unique_ptr<Device> m_device;
    SendingObserver m_sendingObserver;
};

}  // namespace parlendo
