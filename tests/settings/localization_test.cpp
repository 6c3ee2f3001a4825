/*
 * Pins down the texts the interface shows: table lookups by key and locale, fixed strings that get
 * translated, counts, hotkey names, sentences built around a key name, month names and file sizes.
 * The free functions receive the locale with every call, while Localizer holds a current one and
 * signals when it changes. Unknown input is handled alike throughout, coming back as given or as
 * the supplied fallback, so a gap in a table shows on screen and does not blank the text. Most
 * cases are tables whose trace names the failing row.
 */
#include "settings/localization.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(Localization, MissingKeyShowsTheKey)
{
    // Runs over every locale, since a single table that answered differently would be easy to
    // overlook.
    for (AppSupportedLocale locale : kAllAppSupportedLocales) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        EXPECT_EQ(localizedText(QStringLiteral("sidebar.no_such_page"), locale),
                  QStringLiteral("sidebar.no_such_page"));
        EXPECT_EQ(localizedText(QString(), locale), QString());
    }
}

TEST(Localization, LooksUpTheLocalesTable)
{
    EXPECT_EQ(localizedText(QStringLiteral("sidebar.models"), AppSupportedLocale::zhHans), QStringLiteral("模型管理"));
    EXPECT_EQ(localizedText(QStringLiteral("sidebar.models"), AppSupportedLocale::en), QStringLiteral("Models"));
    // Compared with the key's own lookup instead of a literal, so this checks which key the item
    // uses and leaves the German wording free to change.
    EXPECT_EQ(localizedTitle(SidebarItem::translator, AppSupportedLocale::de),
              localizedText(QStringLiteral("translator.title"), AppSupportedLocale::de));
    EXPECT_EQ(localizedName(AppInterfaceLanguage::followSystem, AppSupportedLocale::en),
              QStringLiteral("Follow System"));
}

TEST(Localization, FixedTextsOutsideTheirTableComeBackUnchanged)
{
    const auto en = AppSupportedLocale::en;
    EXPECT_EQ(localizedSessionState(QStringLiteral("Recording"), en), QStringLiteral("Recording"));
    // The English state name serves as the lookup key, whatever the target locale is.
    EXPECT_EQ(localizedSessionState(QStringLiteral("Finalizing"), AppSupportedLocale::zhHans),
              QStringLiteral("识别中"));
    // The lookup is case-sensitive: a lower-case spelling is not found and is returned as it came.
    EXPECT_EQ(localizedSessionState(QStringLiteral("recording"), en), QStringLiteral("recording"));
    EXPECT_EQ(localizedTargetLanguage(QStringLiteral("English"), en), QStringLiteral("English"));
    // Target languages are looked up by their name in their own language, here giving the French
    // word for Japanese.
    EXPECT_EQ(localizedTargetLanguage(QStringLiteral("日本語"), AppSupportedLocale::fr), QStringLiteral("Japonais"));
    // The Chinese label is the key here, so the English word "fast" in the next check is unknown
    // and passes through.
    EXPECT_EQ(localizedWhisperSpeed(QStringLiteral("极快"), en), QStringLiteral("Ultra fast"));
    EXPECT_EQ(localizedWhisperSpeed(QStringLiteral("fast"), en), QStringLiteral("fast"));
    // The known id selects its own text and the passed "x" is ignored; the unknown id "lab-x"
    // below falls back to the description passed with it.
    EXPECT_EQ(localizedWhisperDescription(QStringLiteral("medium-q5_0"), QStringLiteral("x"), en),
              localizedText(QStringLiteral("whisper.description.medium_q5"), en));
    EXPECT_EQ(localizedWhisperDescription(QStringLiteral("lab-x"), QStringLiteral("mine"), en), QStringLiteral("mine"));
}

TEST(Localization, CountsPutABlankOnlyWhereTheLanguageDoes)
{
    struct Case {
        qint64 count;
        AppSupportedLocale locale;
        const char *expected;
    };
    // Chinese, Japanese and Korean attach the unit directly to the number; English, German and
    // French put a blank between. Digits are not grouped, so 1234567 stays in one piece, and zero
    // and negative counts take the same route.
    const Case cases[] = {
        {120, AppSupportedLocale::en, "120 characters"},
        {120, AppSupportedLocale::zhHans, "120字"},
        {-3, AppSupportedLocale::de, "-3 Zeichen"},
        {1234567, AppSupportedLocale::fr, "1234567 caractères"},
        {0, AppSupportedLocale::ja, "0文字"},
        {7, AppSupportedLocale::ko, "7자"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(localizedCount(c.count, CountUnit::characters, c.locale), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(localizedCount(2, CountUnit::times, AppSupportedLocale::es), QStringLiteral("2 veces"));
}

TEST(Localization, HotkeyLabels)
{
    // Fn has no left or right side, so it needs no side word and reads the same in every locale.
    for (AppSupportedLocale locale : kAllAppSupportedLocales)
        EXPECT_EQ(localizedLabel(HotkeyType::fn, locale), QStringLiteral("Fn"));
    struct Case {
        HotkeyType hotkey;
        AppSupportedLocale locale;
        const char *expected;
    };
    // The side word is translated and the symbol is not. Chinese and Japanese join the two, the
    // other languages separate them with a blank, and Spanish shortens its word to "Izq.".
    const Case cases[] = {
        {HotkeyType::rightCommand, AppSupportedLocale::zhHans, "右⌘"},
        {HotkeyType::rightCommand, AppSupportedLocale::ja, "右⌘"},
        {HotkeyType::rightCommand, AppSupportedLocale::en, "Right ⌘"},
        {HotkeyType::leftControl, AppSupportedLocale::ko, "왼쪽 ⌃"},
        {HotkeyType::rightControl, AppSupportedLocale::fr, "Droite ⌃"},
        {HotkeyType::rightOption, AppSupportedLocale::de, "Rechts ⌥"},
        {HotkeyType::leftOption, AppSupportedLocale::es, "Izq. ⌥"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(localizedLabel(c.hotkey, c.locale), QString::fromUtf8(c.expected));
    }
}

// The picker's texts name the keys of this desktop, the side word localised and nothing between
// it and the symbol.
TEST(Localization, HotkeyOptionLabels)
{
    for (AppSupportedLocale locale : kAllAppSupportedLocales)
        EXPECT_EQ(hotkeyOptionLabel(HotkeyType::fn, locale), QStringLiteral("Fn"));
    struct Case {
        HotkeyType hotkey;
        AppSupportedLocale locale;
        const char *expected;
    };
    // Starts with the same side word and symbol as the short label, then a blank and the desktop's
    // key name: Super for Command, Ctrl for Control, Alt for Option. That name is not translated,
    // and the blank before it is there even in Chinese and Japanese.
    const Case cases[] = {
        {HotkeyType::rightCommand, AppSupportedLocale::en, "Right ⌘ Super"},
        {HotkeyType::rightCommand, AppSupportedLocale::zhHans, "右⌘ Super"},
        {HotkeyType::leftControl, AppSupportedLocale::ja, "左⌃ Ctrl"},
        {HotkeyType::rightControl, AppSupportedLocale::de, "Rechts ⌃ Ctrl"},
        {HotkeyType::rightOption, AppSupportedLocale::ko, "오른쪽 ⌥ Alt"},
        {HotkeyType::leftOption, AppSupportedLocale::es, "Izq. ⌥ Alt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(hotkeyOptionLabel(c.hotkey, c.locale), QString::fromUtf8(c.expected));
    }
}

TEST(Localization, SentencesAroundTheKeyName)
{
    const QString key = QStringLiteral("K");
    // The three sentence builders share one signature, so a plain function pointer lets a single
    // table cover them.
    struct Case {
        QString (*build)(const QString &, AppSupportedLocale);
        AppSupportedLocale locale;
        const char *expected;
    };
    // The key's place differs by language: it opens the Japanese and Korean sentences and stands
    // inside the English and Chinese ones. A translation therefore has to position the name
    // itself; gluing it to a fixed prefix would not work.
    const Case cases[] = {
        {tryHoldingHint, AppSupportedLocale::en, "Try holding K and speaking"},
        {tryHoldingHint, AppSupportedLocale::ja, "K を押しながら話してみてください"},
        {tryHoldingHint, AppSupportedLocale::de, "Halte K gedrueckt und sprich los"},
        {holdKeyLabel, AppSupportedLocale::zhHans, "按住 K"},
        {holdKeyLabel, AppSupportedLocale::ko, "K 길게 누르기"},
        {holdKeyLabel, AppSupportedLocale::de, "K gedrueckt halten"},
        {historyEmptyHint, AppSupportedLocale::zhHans, "按住 K 说话，结果会自动保存在这里"},
        {historyEmptyHint, AppSupportedLocale::ko, "K을 누른 채 말하면 결과가 여기에 자동 저장됩니다"},
        {historyEmptyHint, AppSupportedLocale::es, "Mantén K para hablar, los resultados se guardarán aquí"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.build(key, c.locale), QString::fromUtf8(c.expected));
    }
}

TEST(Localization, MonthAbbreviation)
{
    // March tells the forms apart: a three-letter English short form, a number with a suffix in
    // Chinese, and a German name with an umlaut.
    const QDate march(2026, 3, 14);
    EXPECT_EQ(monthAbbreviation(march, AppSupportedLocale::en), QStringLiteral("Mar"));
    EXPECT_EQ(monthAbbreviation(march, AppSupportedLocale::zhHans), QStringLiteral("3月"));
    EXPECT_EQ(monthAbbreviation(march, AppSupportedLocale::de), QStringLiteral("März"));
}

}  // namespace
}  // namespace parlendo

#include "settings/localizer.h"

#include <QSignalSpy>

namespace parlendo {
namespace {

TEST(FileSizeText, DecimalUnitsLikeFileSizes)
{
    struct Case {
        qint64 bytes;
        const char *expected;
    };
    // Units step by 1000 and halves round up: 1499 gives 1 KB, 1500 gives 2 KB. KB has no
    // decimals, MB up to one (1050000 becomes 1.1), GB up to two (1.05). 999500 would round to
    // 1000 KB and so moves on to 1 MB. Trailing zeros are dropped: 1999999999 rounds to 2.00 and
    // shows as 2 GB.
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999499, "999 KB"},
        {999500, "1 MB"},
        {1050000, "1.1 MB"},
        {1000000, "1 MB"},
        {1050000000, "1.05 GB"},
        {1999999999, "2 GB"},
        {3200000000000, "3.2 TB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(fileSizeText(c.bytes, AppSupportedLocale::en), QString::fromUtf8(c.expected));
    }
}

// The storage sheet and the lab show sizes in the interface language, not in English.
TEST(FileSizeText, FollowsTheInterfaceLanguage)
{
    struct Case {
        AppSupportedLocale locale;
        const char *zero;
        const char *oneByte;
        const char *bytes;
        const char *megabytes;
    };
    // Unit names, the decimal separator and the blank before the unit all vary: French writes "Ko"
    // and "Mo" with a comma, Korean attaches its word for byte to the number. Zero is a word in
    // some languages and a digit in Japanese and Korean.
    const Case cases[] = {
        {AppSupportedLocale::zhHans, "零 KB", "1 字节", "532 字节", "1.5 MB"},
        {AppSupportedLocale::en, "Zero KB", "1 byte", "532 bytes", "1.5 MB"},
        {AppSupportedLocale::ja, "0 KB", "1 バイト", "532 バイト", "1.5 MB"},
        {AppSupportedLocale::ko, "0 KB", "1바이트", "532바이트", "1.5 MB"},
        {AppSupportedLocale::fr, "Zéro Ko", "1 octet", "532 octets", "1,5 Mo"},
        {AppSupportedLocale::de, "Null KB", "1 Byte", "532 Byte", "1,5 MB"},
        {AppSupportedLocale::es, "Cero KB", "1 byte", "532 bytes", "1,5 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.locale).toStdString());
        EXPECT_EQ(fileSizeText(0, c.locale), QString::fromUtf8(c.zero));
        // One byte has its own column because of the plural: French changes "octet" to "octets",
        // while German keeps "Byte" for both.
        EXPECT_EQ(fileSizeText(1, c.locale), QString::fromUtf8(c.oneByte));
        EXPECT_EQ(fileSizeText(532, c.locale), QString::fromUtf8(c.bytes));
        // Exactly 1.5 million, so no rounding is involved and only the separator and the unit can
        // differ.
        EXPECT_EQ(fileSizeText(1'500'000, c.locale), QString::fromUtf8(c.megabytes));
    }
}

TEST(Localizer, LooksUpInTheGivenOrCurrentLocale)
{
    Localizer localizer(AppSupportedLocale::ja);
    QSignalSpy changed(&localizer, &Localizer::localeChanged);
    EXPECT_EQ(localizer.text(QStringLiteral("sidebar.settings")), QStringLiteral("設定"));
    // A locale named in the call applies to that lookup alone; the current one stays ja, and the
    // signal count of 0 checked below covers this call too.
    EXPECT_EQ(localizer.text(QStringLiteral("sidebar.settings"), QStringLiteral("de")),
              QStringLiteral("Einstellungen"));
    // Setting the locale already in use must stay silent, so listeners do not refresh for nothing.
    localizer.setLocale(AppSupportedLocale::ja);
    EXPECT_EQ(changed.count(), 0);
    localizer.setLocale(AppSupportedLocale::fr);
    EXPECT_EQ(changed.count(), 1);
    // The locale is given back as its raw string, the same form text() takes as its second
    // argument, so one can be passed straight to the other as in the next check.
    EXPECT_EQ(localizer.locale(), QStringLiteral("fr"));
    EXPECT_EQ(localizer.text(QStringLiteral("no.such.key"), localizer.locale()), QStringLiteral("no.such.key"));
}

}  // namespace
}  // namespace parlendo
