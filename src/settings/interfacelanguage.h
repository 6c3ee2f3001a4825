#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace parlendo {

// The interface language the user chose; stored under "interface_language" as its raw value.
// Declaration order is the order of the language picker.
enum class AppInterfaceLanguage {
    followSystem,       // "system"
    simplifiedChinese,  // "zh-Hans"
    english,            // "en"
    japanese,           // "ja"
    korean,             // "ko"
    french,             // "fr"
    german,             // "de"
    spanish,            // "es"
};

// The locale every text is looked up in. Its raw value is both the locale identifier and the name
// of the language's string table.
enum class AppSupportedLocale { zhHans, en, ja, ko, fr, de, es };

inline constexpr std::array kAllAppInterfaceLanguages{
    AppInterfaceLanguage::followSystem, AppInterfaceLanguage::simplifiedChinese,
    AppInterfaceLanguage::english,      AppInterfaceLanguage::japanese,
    AppInterfaceLanguage::korean,       AppInterfaceLanguage::french,
    AppInterfaceLanguage::german,       AppInterfaceLanguage::spanish,
};
inline constexpr std::array kAllAppSupportedLocales{
    AppSupportedLocale::zhHans, AppSupportedLocale::en, AppSupportedLocale::ja, AppSupportedLocale::ko,
    AppSupportedLocale::fr,     AppSupportedLocale::de, AppSupportedLocale::es,
};

QString rawValue(AppInterfaceLanguage language);
QString rawValue(AppSupportedLocale locale);

// Exact match of the whole text against the raw values; nothing otherwise.
std::optional<AppInterfaceLanguage> appInterfaceLanguageFromRawValue(const QString &text);
std::optional<AppSupportedLocale> appSupportedLocaleFromRawValue(const QString &text);

// Reads the stored setting: a raw value, or one of the display names older versions stored
// ("跟随系统", "简体中文", "English", …; exact, case-sensitive). Nothing for anything else, which the
// settings object reads as followSystem.
std::optional<AppInterfaceLanguage> appInterfaceLanguageFromStoredValue(const QString &text);

// The first entry whose lower-cased form starts with zh, en, ja, ko, fr, de or es (tested in that
// order) decides; every Chinese variant gives zhHans; no match or an empty list gives en.
AppSupportedLocale appSupportedLocaleFromPreferredLanguages(const QStringList &preferredLanguages);

// The locale the interface uses for a setting: followSystem resolves the system's preferred
// languages anew on every call; every other case maps to the locale of its language.
AppSupportedLocale resolvedLocale(AppInterfaceLanguage language);

// The system's preferred languages, most preferred first (QLocale::uiLanguages() by default).
// Tests install their own list; an empty function restores the system's. GUI thread only.
using PreferredLanguagesProvider = std::function<QStringList()>;
void setPreferredLanguagesProvider(PreferredLanguagesProvider provider);
QStringList systemPreferredLanguages();

}  // namespace parlendo
