/*
 * Converts the translator's languages to and from their stored raw values and to the names shown
 * in the interface. rawValue is the single table: parsing searches it and displayName uses it as
 * the lookup key, so changing a string there affects both, as well as settings already saved.
 */
#include "translator/translatorlanguage.h"

#include "settings/localization.h"

namespace parlendo {

QString rawValue(TranslatorLanguage language)
{
    switch (language) {
    case TranslatorLanguage::autoDetect:
        return QStringLiteral("auto");
    case TranslatorLanguage::chinese:
        return QStringLiteral("中文");
    case TranslatorLanguage::english:
        return QStringLiteral("英文");
    case TranslatorLanguage::japanese:
        return QStringLiteral("日本語");
    case TranslatorLanguage::korean:
        return QStringLiteral("한국어");
    case TranslatorLanguage::french:
        return QStringLiteral("Français");
    case TranslatorLanguage::german:
        return QStringLiteral("Deutsch");
    case TranslatorLanguage::spanish:
        return QStringLiteral("Español");
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return {};
}

std::optional<TranslatorLanguage> translatorLanguageFromRawValue(const QString &text)
{
    // Compares with rawValue itself, so a language missing from kAllTranslatorLanguages could be
    // written but not read back.
    for (TranslatorLanguage language : kAllTranslatorLanguages) {
        if (rawValue(language) == text)
            return language;
    }
    return std::nullopt;
}

QString displayName(TranslatorLanguage language, AppSupportedLocale locale)
{
    if (language == TranslatorLanguage::autoDetect)
        return localizedText(QStringLiteral("translator.source_auto"), locale);
    return localizedTargetLanguage(rawValue(language), locale);
}

}  // namespace parlendo
