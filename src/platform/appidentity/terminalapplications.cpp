/*
 * Trims and lower-cases a name, drops one ".desktop" suffix, then tests it from broad to narrow:
 * "terminal" anywhere in it, the whole name in a table, its last dotted part in the same table.
 */
#include "platform/appidentity/terminalapplications.h"

#include <QStringView>

#include <algorithm>
#include <iterator>

namespace parlendo {

namespace {

// Terminals whose names do not say "terminal", in lower case.
// clang-format off
constexpr const char16_t *kTerminalNames[] = {
    u"xterm", u"uxterm", u"debian-xterm", u"debian-uxterm", u"urxvt", u"rxvt", u"st", u"st-256color",
    u"konsole", u"yakuake", u"terminator", u"tilix", u"tilda", u"guake", u"sakura", u"terminology",
    u"alacritty", u"kitty", u"wezterm", u"foot", u"footclient", u"ghostty", u"cool-retro-term",
    u"kgx", u"org.gnome.console", u"ptyxis",
};
// clang-format on

bool isTerminalName(QStringView name)
{
    // Compares whole names, since a short entry such as "st" would otherwise match inside many
    // unrelated words.
    return std::any_of(std::begin(kTerminalNames), std::end(kTerminalNames),
                       [&](const char16_t *terminal) { return name == QStringView(terminal); });
}

}  // namespace

bool isTerminalApplication(const QString &name)
{
    QString id = name.trimmed().toLower();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(int(qstrlen(".desktop")));
    if (id.isEmpty())
        return false;
    if (id.contains(QLatin1String("terminal")))
        return true;
    // "org.gnome.console" matches only as a whole, since "console" is not in the table;
    // "org.kde.konsole" matches by its last part.
    return isTerminalName(id) || isTerminalName(id.section(QLatin1Char('.'), -1));
}

}  // namespace parlendo
