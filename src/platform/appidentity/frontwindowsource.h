#pragma once

#include <QtGlobal>

#include <optional>

namespace parlendo {

// Where the window in front is read from: the X11 window system in an X11 session; in a Wayland
// session, where X11 sees no native window, accessibility or the compositor. Which one serves
// is chosen once the desktop session is known. GUI thread only; each answer is asked anew and
// waits at most a short time-out.
class FrontWindowSource {
public:
    virtual ~FrontWindowSource() = default;

    // The process owning the window in front; nothing when it cannot be told.
    virtual std::optional<qint64> processId() = 0;
    // An id of the window in front that stays the same while that window lives (an X window
    // id, a compositor's node id); nothing where the source has no such id.
    virtual std::optional<quint64> window() = 0;
};

}  // namespace parlendo
