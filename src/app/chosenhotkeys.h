#pragma once

#include <QList>

namespace parlendo {

class ASRSettings;
class ModifierKeySource;

// The keys the user chose to hold or tap: the dictation hotkey, and the translator's key while the
// translator is on. Each is a ModifierKey code; both sides of a double-tap key.
QList<quint16> chosenHotkeys(const ASRSettings &settings);

// Keeps the key source told of the chosen keys, so a source that binds shortcuts with the desktop
// binds exactly those, and no key the user did not give to the app.
void watchChosenHotkeys(ASRSettings &settings, ModifierKeySource &keys);

}  // namespace parlendo
