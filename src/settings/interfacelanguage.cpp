/*
 * Translates interface languages and locales to and from their raw strings, and decides which
 * locale the interface uses. Two constant tables serve both directions by a linear search.
 * resolvedLocale() maps a fixed choice directly; followSystem goes through
 * systemPreferredLanguages() and a two-letter prefix match. The list's source can be replaced, and
 * that provider is the only state kept here.
 */
#include "interfacelanguage.h"

#include <QLocale>

namespace parlendo {

namespace {

// The older display name is only compared with when a stored setting is read; rawValue() never
// returns it.
struct LanguageRow {
    AppInterfaceLanguage language;
    const char *raw;
    const char *olderDisplayName;
};

constexpr LanguageRow kLanguages[] = {
    {AppInterfaceLanguage::followSystem, "system", "跟随系统"},
    {AppInterfaceLanguage::simplifiedChinese, "zh-Hans", "简体中文"},
    {AppInterfaceLanguage::english, "en", "English"},
    {AppInterfaceLanguage::japanese, "ja", "日本語"},
    {AppInterfaceLanguage::korean, "ko", "한국어"},
    {AppInterfaceLanguage::french, "fr", "Français"},
    {AppInterfaceLanguage::german, "de", "Deutsch"},
    {AppInterfaceLanguage::spanish, "es", "Español"},
};

struct LocaleRow {
    AppSupportedLocale locale;
    const char *raw;
};

// Also the prefix order of the preferred-language match: a raw value's first two letters.
constexpr LocaleRow kLocales[] = {
    {AppSupportedLocale::zhHans, "zh-Hans"}, {AppSupportedLocale::en, "en"}, {AppSupportedLocale::ja, "ja"},
    {AppSupportedLocale::ko, "ko"},          {AppSupportedLocale::fr, "fr"}, {AppSupportedLocale::de, "de"},
    {AppSupportedLocale::es, "es"},
};

// Created on first use and empty until something is installed; the setter assigns through the
// returned reference.
PreferredLanguagesProvider &preferredLanguagesProvider()
{
    static PreferredLanguagesProvider provider;
    return provider;
}

}  // namespace

QString rawValue(AppInterfaceLanguage language)
{
    for (const LanguageRow &row : kLanguages) {
        if (row.language == language)
            return QString::fromUtf8(row.raw);
    }
    // Reached only by a value without a row, so a new language needs one here or its raw value is
    // a null string.
    return {};
}

QString rawValue(AppSupportedLocale locale)
{
    for (const LocaleRow &row : kLocales) {
        if (row.locale == locale)
            return QString::fromUtf8(row.raw);
    }
    return {};
}

std::optional<AppInterfaceLanguage> appInterfaceLanguageFromRawValue(const QString &text)
{
    for (const LanguageRow &row : kLanguages) {
        if (text == QString::fromUtf8(row.raw))
            return row.language;
    }
    return std::nullopt;
}

std::optional<AppSupportedLocale> appSupportedLocaleFromRawValue(const QString &text)
{
    for (const LocaleRow &row : kLocales) {
        if (text == QString::fromUtf8(row.raw))
            return row.locale;
    }
    return std::nullopt;
}

std::optional<AppInterfaceLanguage> appInterfaceLanguageFromStoredValue(const QString &text)
{
    // "English" is no raw value but matches an older name and gives english; "english" matches
    // neither and gives nothing.
    if (const auto language = appInterfaceLanguageFromRawValue(text))
        return language;
    for (const LanguageRow &row : kLanguages) {
        if (text == QString::fromUtf8(row.olderDisplayName))
            return row.language;
    }
    return std::nullopt;
}

AppSupportedLocale appSupportedLocaleFromPreferredLanguages(const QStringList &preferredLanguages)
{
    // The outer loop follows the user's order, which therefore outranks the table's: for pt-BR,
    // de-AT, en-US the first matches no row and the second gives de.
    for (const QString &entry : preferredLanguages) {
        const QString lower = entry.toLower();
        for (const LocaleRow &row : kLocales) {
            // Only the first two bytes of the raw value are compared, so each row must begin with
            // two lower-case ASCII letters.
            if (lower.startsWith(QString::fromUtf8(row.raw, 2)))
                return row.locale;
        }
    }
    return AppSupportedLocale::en;
}

AppSupportedLocale resolvedLocale(AppInterfaceLanguage language)
{
    switch (language) {
    case AppInterfaceLanguage::followSystem:
        return appSupportedLocaleFromPreferredLanguages(systemPreferredLanguages());
    case AppInterfaceLanguage::simplifiedChinese:
        return AppSupportedLocale::zhHans;
    case AppInterfaceLanguage::english:
        return AppSupportedLocale::en;
    case AppInterfaceLanguage::japanese:
        return AppSupportedLocale::ja;
    case AppInterfaceLanguage::korean:
        return AppSupportedLocale::ko;
    case AppInterfaceLanguage::french:
        return AppSupportedLocale::fr;
    case AppInterfaceLanguage::german:
        return AppSupportedLocale::de;
    case AppInterfaceLanguage::spanish:
        return AppSupportedLocale::es;
    }
    // Covers a value outside the enumeration; each declared language returns inside the switch.
    return AppSupportedLocale::en;
}

void setPreferredLanguagesProvider(PreferredLanguagesProvider provider)
{
    preferredLanguagesProvider() = std::move(provider);
}

QStringList systemPreferredLanguages()
{
    // Calling an empty std::function throws, so this test is what lets an empty provider mean the
    // system's list. Nothing is cached, so a changed list shows at the next call.
    if (const auto &provider = preferredLanguagesProvider())
        return provider();
    return QLocale::system().uiLanguages();
}

}  // namespace parlendo
