#pragma once

#include "platform/screens/screens.h"

namespace parlendo {

// Qt's screens; the main display is the one holding the X active window (_NET_ACTIVE_WINDOW, or
// the input focus where no window manager sets it), read through Qt's own X connection. Off X11
// the primary screen is the main one.
class QtScreens final : public Screens {
public:
    QList<ScreenInfo> screens() const override;
    std::optional<int> mainScreenIndex() const override;
    QPoint cursorPosition() const override;
};

}  // namespace parlendo
