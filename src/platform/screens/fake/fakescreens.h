#pragma once

#include "platform/screens/screens.h"

namespace parlendo {

// Displays, focus and pointer as a test scripts them.
class FakeScreens final : public Screens {
public:
    QList<ScreenInfo> screens() const override { return m_screens; }
    std::optional<int> mainScreenIndex() const override
    {
        ++mainScreenReads;
        if (m_screens.isEmpty())
            return std::nullopt;
        return m_mainScreenIndex;
    }
    QPoint cursorPosition() const override
    {
        ++cursorReads;
        return m_cursor;
    }

    void setScreens(QList<ScreenInfo> screens) { m_screens = std::move(screens); }
    // May name an index outside the list, as a display that vanished would.
    void setMainScreenIndex(int index) { m_mainScreenIndex = index; }
    void setCursorPosition(QPoint position) { m_cursor = position; }

    // How often each was asked: on the desktop each is a round trip to the display server.
    mutable int mainScreenReads = 0;
    mutable int cursorReads = 0;

private:
    QList<ScreenInfo> m_screens;
    int m_mainScreenIndex = 0;
    QPoint m_cursor;
};

}  // namespace parlendo
