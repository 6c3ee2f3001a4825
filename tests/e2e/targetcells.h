// What the target matrix dictates into each app: the document it opens, what the user types
// during the recording, and the three languages with their recordings and expected texts.
#pragma once

#include "dictationrig.h"

#include <QString>

namespace parlendo {

// Without a final line break: editors that keep one out of the text they show would differ.
const QString kDocument = QStringLiteral("first line\nsecond line");
// What the user types while the recording runs: at the start of the document's second line.
const QString kTyped = QStringLiteral("zz");

enum class Language { english, mandarin, mixed };

inline QString dictatedText(Language language)
{
    switch (language) {
    case Language::english:
        break;
    case Language::mandarin:
        return test::DictationRig::kDictatedMandarin;
    case Language::mixed:
        return test::DictationRig::kDictatedMixed;
    }
    return test::DictationRig::kDictatedText;
}

inline QString wavOf(Language language)
{
    return language == Language::mandarin ? test::DictationRig::mandarinWav() : test::DictationRig::englishWav();
}

inline const char *nameOf(Language language)
{
    switch (language) {
    case Language::english:
        break;
    case Language::mandarin:
        return "Mandarin";
    case Language::mixed:
        return "Mixed";
    }
    return "English";
}

}  // namespace parlendo
