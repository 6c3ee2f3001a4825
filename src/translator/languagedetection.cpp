/*
 * Asks CLD2 for the language of a text and turns its answer into one of the translator's own
 * languages. Text too short to judge never reaches CLD2, and an answer fromCld2 has no case for
 * becomes autoDetect, so callers see one value for "no usable answer".
 */
#include "translator/languagedetection.h"

#include "core/graphemes.h"

// CLD2's header uses FILE without including its declaration.
#include <cld2/public/compact_lang_det.h>

#include <cstdio>

namespace parlendo {

namespace {

TranslatorLanguage fromCld2(CLD2::Language language)
{
    switch (language) {
    case CLD2::CHINESE:
    case CLD2::CHINESE_T:
        return TranslatorLanguage::chinese;
    case CLD2::ENGLISH:
        return TranslatorLanguage::english;
    case CLD2::JAPANESE:
        return TranslatorLanguage::japanese;
    case CLD2::KOREAN:
        return TranslatorLanguage::korean;
    case CLD2::FRENCH:
        return TranslatorLanguage::french;
    case CLD2::GERMAN:
        return TranslatorLanguage::german;
    case CLD2::SPANISH:
        return TranslatorLanguage::spanish;
    // Takes CLD2's unknown language as well as real ones the translator does not offer, such as
    // Italian.
    default:
        return TranslatorLanguage::autoDetect;
    }
}

}  // namespace

TranslatorLanguage detectLanguage(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Counted after trimming, so one letter with spaces around it stays undecided.
    if (graphemeCount(trimmed) < 2)
        return TranslatorLanguage::autoDetect;
    const QByteArray utf8 = trimmed.toUtf8();
    CLD2::Language top3[3];
    int percent3[3];
    double scores3[3];
    int textBytes = 0;
    bool reliable = false;
    int validPrefixBytes = 0;
    // The true marks plain text: CLD2 then does not skip parts that look like HTML tags.
    const CLD2::Language language =
        CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.constData(), int(utf8.size()), true, nullptr, 0, top3, percent3,
                                                scores3, nullptr, &textBytes, &reliable, &validPrefixBytes);
    return fromCld2(language);
}

}  // namespace parlendo
