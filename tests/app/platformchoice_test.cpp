// The platform main() asks Qt for: xcb in a Wayland session with XWayland, the user's own choice
// whenever there is one.
#include "app/platformchoice.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace parlendo {
namespace {

// Runs chooseQtPlatform over a table of environments and argument lists and compares its answer
// with the expected platform. Each environment is built from the listed pairs alone, so the
// variables of the machine running the test have no influence.
QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char *, const char *>> variables)
{
    QProcessEnvironment environment;
    for (const auto &[name, value] : variables)
        environment.insert(QLatin1String(name), QLatin1String(value));
    return environment;
}

TEST(PlatformChoice, XcbInAWaylandSessionUnlessTheUserChoseOrNoXDisplayIsThere)
{
    const QStringList plain{QStringLiteral("parlendoai")};
    struct Case {
        const char *name;
        QProcessEnvironment environment;
        QStringList arguments;
        // No value means that no platform is asked for, which is different from an empty string.
        std::optional<QString> expected;
    };
    // Xcb needs a sign of Wayland, either the session type or a non-empty WAYLAND_DISPLAY,
    // together with a DISPLAY. A user's choice overrides that, but only if it has a value: an
    // empty QT_QPA_PLATFORM, or a -platform with nothing after it, still gives xcb. With
    // WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0, adding "-platform wayland" turns xcb into no
    // value.
    const Case cases[] = {
        {"GNOME on Wayland",
         environmentOf({{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}), plain,
         QStringLiteral("xcb")},
        {"session type alone", environmentOf({{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}), plain,
         QStringLiteral("xcb")},
        {"Wayland display alone (a nested compositor)",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}}), plain, QStringLiteral("xcb")},
        {"X11 session", environmentOf({{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}), plain, std::nullopt},
        {"no session variables", environmentOf({{"DISPLAY", ":0"}}), plain, std::nullopt},
        {"empty Wayland display", environmentOf({{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}), plain, std::nullopt},
        {"Wayland without XWayland", environmentOf({{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}),
         plain, std::nullopt},
        {"QT_QPA_PLATFORM set",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}), plain,
         std::nullopt},
        {"QT_QPA_PLATFORM empty",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}}), plain,
         QStringLiteral("xcb")},
        {"-platform argument",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}),
         {"parlendoai", "-platform", "wayland"},
         std::nullopt},
        {"--platform argument",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}),
         {"parlendoai", "--platform", "wayland"},
         std::nullopt},
        {"-platform without its value",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}),
         {"parlendoai", "-platform"},
         QStringLiteral("xcb")},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, as all rows share the one check below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseQtPlatform(c.environment, c.arguments), c.expected);
    }
}

}  // namespace
}  // namespace parlendo
