#pragma once

#include "settings/sharedmodels.h"

#include <QString>

namespace parlendo {

// The last step of every transcribe or rewrite result: takes `candidate` (the model's answer, or
// the recognised text again) unless it is blank, then `recognized`; repairs words recognition
// regularly gets wrong and collapses repeated or mixed CJK/ASCII punctuation. Never trims.
// Stateless, reads no settings, safe on any thread.
QString normalizeCorrectedText(const QString &recognized, const QString &candidate);

// As above for a text bound for an application of `scene`. In the coding scene only the choice
// is made: collapsing "??" or turning "cd ../src" into "cd ./src" would break what the user
// dictated into code or a shell, which is exactly why that scene skips the model.
QString normalizeCorrectedText(const QString &recognized, const QString &candidate, SceneType scene);

}  // namespace parlendo
