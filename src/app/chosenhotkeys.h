#pragma once

#include <QList>

namespace parlendo {

class ASRSettings;
class DesktopSessionProbe;
class ModifierKeySource;

// The keys the user chose to hold or tap: the dictation hotkey, and the translator's key while the
// translator is on and the window manager does not keep it (windowManagerKeepsTranslatorKey). Each
// is a ModifierKey code; both sides of a double-tap key.
QList<quint16> chosenHotkeys(const ASRSettings &settings, bool underSway = false);

// Keeps the key source told of the chosen keys, so a source that binds shortcuts with the desktop
// binds exactly those, and no key the user did not give to the app. With a session probe, sway is
// the wlroots family once the session is known and, before that, a session with SWAYSOCK set, so
// that sway is never asked to bind a key the window manager keeps, not even for a moment.
void watchChosenHotkeys(ASRSettings &settings, ModifierKeySource &keys, const DesktopSessionProbe *session = nullptr);

}  // namespace parlendo
