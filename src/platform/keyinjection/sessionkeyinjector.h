#pragma once

#include "platform/keyinjection/keyinjector.h"

#include <functional>
#include <memory>

namespace parlendo {

// The key road that reaches the window in front. In an X11 session, and until the session is
// known, that is the X11 road. In a Wayland session the app is an X11 client under XWayland:
// X11 keys still reach X11 windows, and a native Wayland window is reached only by the
// compositor's own road, if it offers one; without one every key fails with
// keyinjection.no-road, so the text waits on the clipboard instead of being reported as sent.
// GUI thread only.
class SessionKeyInjector final : public KeyInjector {
public:
    static inline const QString kNoRoad = QStringLiteral("keyinjection.no-road");
    // Whether an X11 window has the keyboard focus.
    using X11WindowFocused = std::function<bool()>;
    // A name of the application in front as the session knows it (an app_id, a desktop id), when
    // the Wayland road cannot tell the focused window's class; nothing when unknown.
    using FrontApplication = std::function<std::optional<QString>()>;
    // Who names the windows of a Wayland session: the compositor names each one (sway, KWin), or
    // only accessibility does, and a window exposing none goes unnamed (GNOME).
    enum class FrontNaming { compositor, accessibilityOnly };

    SessionKeyInjector(std::unique_ptr<KeyInjector> x11Road, X11WindowFocused x11WindowFocused);

    // From now on a Wayland session, whose native windows take keys through `road` (nullptr:
    // through none) and are named by `frontApplication` (empty: named by the road alone).
    void enterWaylandSession(std::unique_ptr<KeyInjector> road, FrontApplication frontApplication = {},
                             FrontNaming naming = FrontNaming::compositor);

    Result<void> postPaste(PasteChord chord, const TargetCheck &onTarget) override;
    Result<void> postBackspace() override;
    Result<void> typeCharacter(const QString &character, const TargetCheck &onTarget) override;
    bool canType(const QString &character) const override;
    void startText(const QString &text) override;
    void finishText() override;
    std::optional<QString> focusedWindowClass() override;
    bool focusedWindowIsUnnamed() override;

private:
    KeyInjector *roadInFront() const;

    std::unique_ptr<KeyInjector> m_x11Road;
    X11WindowFocused m_x11WindowFocused;
    bool m_wayland = false;
    std::unique_ptr<KeyInjector> m_waylandRoad;
    FrontApplication m_frontApplication;
    FrontNaming m_naming = FrontNaming::compositor;
};

}  // namespace parlendo
