/*
 * Checks how language choices turn into strings and back, how older stored names are still
 * understood, and how a choice or a list of system languages leads to one supported locale. The
 * tests walk tables in loops. The two kAll arrays are compared by position, so their order is part
 * of the contract. One test installs its own provider of system languages, which is shared state,
 * and clears it again before it returns.
 */
#include "settings/interfacelanguage.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(AppInterfaceLanguage, RawValuesRoundTripInPickerOrder)
{
    const char *expected[] = {"system", "zh-Hans", "en", "ja", "ko", "fr", "de", "es"};
    // Stops the test on a length mismatch, since the loop would otherwise index past the end of
    // expected.
    ASSERT_EQ(kAllAppInterfaceLanguages.size(), std::size(expected));
    for (std::size_t i = 0; i < kAllAppInterfaceLanguages.size(); ++i) {
        const AppInterfaceLanguage language = kAllAppInterfaceLanguages[i];
        EXPECT_EQ(rawValue(language), QString::fromUtf8(expected[i]));
        EXPECT_EQ(appInterfaceLanguageFromRawValue(rawValue(language)), language);
        // The reader for stored values takes current raw values too, so both old and new settings
        // go through one function.
        EXPECT_EQ(appInterfaceLanguageFromStoredValue(rawValue(language)), language);
    }
}

TEST(AppInterfaceLanguage, StoredValueAcceptsOlderDisplayNamesOnly)
{
    struct Case {
        const char *stored;
        std::optional<AppInterfaceLanguage> expected;
    };
    // Matching is exact: a display name with different case, a raw value in capitals or one with a
    // leading blank gives nullopt, not a nearest guess.
    const Case cases[] = {
        {"跟随系统", AppInterfaceLanguage::followSystem},
        {"简体中文", AppInterfaceLanguage::simplifiedChinese},
        {"English", AppInterfaceLanguage::english},
        {"日本語", AppInterfaceLanguage::japanese},
        {"한국어", AppInterfaceLanguage::korean},
        {"Français", AppInterfaceLanguage::french},
        {"Deutsch", AppInterfaceLanguage::german},
        {"Español", AppInterfaceLanguage::spanish},
        {"english", std::nullopt},
        {"EN", std::nullopt},
        {"zh-hans", std::nullopt},
        {"", std::nullopt},
        {" en", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(appInterfaceLanguageFromStoredValue(QString::fromUtf8(c.stored)), c.expected);
    }
    // The older names are read, never matched as raw values.
    EXPECT_EQ(appInterfaceLanguageFromRawValue(QStringLiteral("English")), std::nullopt);
}

TEST(AppSupportedLocale, RawValuesRoundTrip)
{
    // One entry fewer than the interface languages: "system" is a choice, not a locale that texts
    // can be shown in.
    const char *expected[] = {"zh-Hans", "en", "ja", "ko", "fr", "de", "es"};
    ASSERT_EQ(kAllAppSupportedLocales.size(), std::size(expected));
    for (std::size_t i = 0; i < kAllAppSupportedLocales.size(); ++i) {
        EXPECT_EQ(rawValue(kAllAppSupportedLocales[i]), QString::fromUtf8(expected[i]));
        EXPECT_EQ(appSupportedLocaleFromRawValue(QString::fromUtf8(expected[i])), kAllAppSupportedLocales[i]);
    }
    // A bare "zh" is no raw value; exact lookup is stricter than the matching of system language
    // lists tested next.
    EXPECT_EQ(appSupportedLocaleFromRawValue(QStringLiteral("zh")), std::nullopt);
}

TEST(AppSupportedLocale, FromPreferredLanguages)
{
    struct Case {
        const char *name;
        QStringList preferred;
        AppSupportedLocale expected;
    };
    // The list is walked in order and the first supported language wins: "pt-BR" is passed over
    // and "ja-JP" gives ja. Region and case do not matter, and Chinese in either script leads to
    // zhHans. With no match, or an empty list, the result is en.
    const Case cases[] = {
        {"unsupported first is skipped", {"pt-BR", "ja-JP"}, AppSupportedLocale::ja},
        {"nothing supported", {"pt-BR"}, AppSupportedLocale::en},
        {"empty list", {}, AppSupportedLocale::en},
        {"traditional Chinese", {"zh-Hant-HK"}, AppSupportedLocale::zhHans},
        {"simplified Chinese", {"zh-Hans-CN"}, AppSupportedLocale::zhHans},
        {"upper case", {"DE-AT"}, AppSupportedLocale::de},
        {"first match decides", {"ko-KR", "en-US"}, AppSupportedLocale::ko},
        {"bare codes", {"it", "fr"}, AppSupportedLocale::fr},
        {"Spanish", {"es-419"}, AppSupportedLocale::es},
        {"prefix only", {"english"}, AppSupportedLocale::en},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appSupportedLocaleFromPreferredLanguages(c.preferred), c.expected);
    }
}

TEST(AppInterfaceLanguage, ResolvedLocale)
{
    QStringList system{QStringLiteral("pt-BR"), QStringLiteral("ja-JP")};
    // The lambda refers to a local variable, so changing that variable below changes what the next
    // call sees.
    setPreferredLanguagesProvider([&system] { return system; });
    EXPECT_EQ(resolvedLocale(AppInterfaceLanguage::followSystem), AppSupportedLocale::ja);
    system = {QStringLiteral("fr-CA")};  // read anew at every call
    EXPECT_EQ(resolvedLocale(AppInterfaceLanguage::followSystem), AppSupportedLocale::fr);
    // Has to run before the test returns, because the installed lambda refers to a local that is
    // about to vanish.
    setPreferredLanguagesProvider({});

    const AppSupportedLocale expected[] = {AppSupportedLocale::zhHans, AppSupportedLocale::en, AppSupportedLocale::ja,
                                           AppSupportedLocale::ko,     AppSupportedLocale::fr, AppSupportedLocale::de,
                                           AppSupportedLocale::es};
    // Index 0 is followSystem, checked above, so the loop starts at 1 and shifts by one: language
    // 1 (zh-Hans) pairs with expected[0], language 7 (es) with expected[6].
    for (std::size_t i = 1; i < kAllAppInterfaceLanguages.size(); ++i)
        EXPECT_EQ(resolvedLocale(kAllAppInterfaceLanguages[i]), expected[i - 1]);
}

}  // namespace
}  // namespace parlendo
