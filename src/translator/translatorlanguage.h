#pragma once

#include "settings/interfacelanguage.h"

#include <QString>

#include <array>
#include <optional>

namespace parlendo {

// The translator's languages. The raw value is the language's name in the settings
// ("translator_source_lang", "translation_target_lang") and in the model's prompt; auto means
// "detect" as a source and "none chosen" as a target.
enum class TranslatorLanguage {
    autoDetect,  // "auto"
    chinese,     // "中文"
    english,     // "英文"
    japanese,    // "日本語"
    korean,      // "한국어"
    french,      // "Français"
    german,      // "Deutsch"
    spanish,     // "Español"
};

inline constexpr std::array kAllTranslatorLanguages{
    TranslatorLanguage::autoDetect, TranslatorLanguage::chinese, TranslatorLanguage::english,
    TranslatorLanguage::japanese,   TranslatorLanguage::korean,  TranslatorLanguage::french,
    TranslatorLanguage::german,     TranslatorLanguage::spanish,
};

QString rawValue(TranslatorLanguage language);
// Exact, case-sensitive match of one of the eight raw values; nothing otherwise.
std::optional<TranslatorLanguage> translatorLanguageFromRawValue(const QString &text);

// What the views show: auto as "translator.source_auto", the others by their target-language name.
QString displayName(TranslatorLanguage language, AppSupportedLocale locale);

}  // namespace parlendo
