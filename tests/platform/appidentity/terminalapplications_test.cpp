#include "platform/appidentity/terminalapplications.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Each session names the same terminal its own way: X11 by WM_CLASS, sway by the Wayland app_id,
// the desktop by its entry id, AT-SPI and /proc by the process's name (cut to 15 bytes).
TEST(TerminalApplications, EveryNameASessionGivesATerminalTellsIt)
{
    struct Case {
        const char *name;
        bool terminal;
    };
    const Case cases[] = {
        {"XTerm", true},
        {"foot", true},
        {"footclient", true},
        {"org.codeberg.dnkl.foot", true},
        {"lxterminal", true},
        {"LXTerminal", true},
        {"org.gnome.Terminal", true},
        {"gnome-terminal-server", true},
        {"gnome-terminal-", true},
        {"org.kde.konsole", true},
        {"org.kde.konsole.desktop", true},
        {"debian-xterm", true},
        {"Alacritty", true},
        {"com.mitchellh.ghostty", true},
        {"org.gnome.Console", true},
        {"Gedit", false},
        {"org.gnome.TextEditor", false},
        {"kittypaint", false},
        {"org.example.console", false},
        {"firefox-esr", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTerminalApplication(QString::fromLatin1(c.name)), c.terminal);
    }
}

}  // namespace
}  // namespace parlendo
