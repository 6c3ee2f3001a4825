#pragma once

#include "settings/sharedmodels.h"

#include <QString>

#include <optional>

namespace parlendo {

// Which key and which modifier bit make up each hotkey, and the short label log lines use.
struct HotkeyKey {
    std::optional<quint16> keyCode;  // nothing: any key counts (Fn is told by its flag alone)
    quint64 flag = 0;
    QString shortLabel;
};

HotkeyKey hotkeyKey(HotkeyType type);

// The hotkey edge a modifier change means: true pressed, false released; nothing when the change
// belongs to another key. For Fn every change is an edge candidate, decided by the Fn flag.
std::optional<bool> hotkeyEdge(HotkeyType type, quint16 keyCode, quint64 flags);

}  // namespace parlendo
