#pragma once

#include <QtGlobal>

#include <optional>

namespace parlendo {

// How desktops name a modifier key: the keysym name xkbcommon gives each side's key (what
// compositor bindings and the shortcuts triggers of xdg-desktop-portal are written in), its
// ModifierFlag bit, and a name for people.
struct ModifierKeyName {
    quint16 code;
    const char *keysym;
    quint64 flag;
    const char *label;
};

// Nothing for codes outside ModifierKey.
std::optional<ModifierKeyName> modifierKeyName(quint16 code);

}  // namespace parlendo
