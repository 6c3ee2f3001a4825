#pragma once

#include "translator/translatorlanguage.h"

namespace parlendo {

// The language of typed text, on the machine (CLD2). auto when the text, trimmed, has fewer than
// two characters, when the detector cannot tell, or when it names a language outside the
// translator's list. Synchronous and cheap enough for every edit; any thread.
//
// CLD2's summary call is used, never its plain one: that one answers English for whatever it
// cannot tell ("Bonjour", "你好", "12345"), which would pass such text on untranslated.
TranslatorLanguage detectLanguage(const QString &text);

}  // namespace parlendo
