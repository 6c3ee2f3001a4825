/*
 * Supplies interface texts for a locale from two sources: string tables read from the resources,
 * and words and sentences written in the code. Enumerator names go through a key table to
 * localizedText, which asks cachedStringTable and falls back to the key; hotkey labels, hints and
 * file sizes are put together from built-in pieces. The cached string tables are the only state
 * that changes, filled on first use under a lock. Many constant tables are indexed by an
 * enumerator's number, so their rows must keep the enum's order, and a new enumerator or locale
 * needs its row.
 */
#include "localization.h"

#include "core/log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <map>

namespace parlendo {

namespace {

using StringTable = QHash<QString, QString>;

// Gives none when the resource cannot be opened, without a log line, or when its top level is not
// a JSON object, with one.
std::optional<StringTable> readStringTable(AppSupportedLocale locale)
{
    QFile file(QStringLiteral(":/strings/%1.json").arg(rawValue(locale)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        printLine(
            QStringLiteral("[ParlendoAi][Strings] unreadable table %1: %2").arg(file.fileName(), error.errorString()));
        return std::nullopt;
    }
    StringTable table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Values that are not strings are left out, so looking up such a key shows the key itself.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

// A table that could not be read is not kept, so the next lookup tries again.
const StringTable *cachedStringTable(AppSupportedLocale locale)
{
    static QMutex lock;
    static std::map<AppSupportedLocale, StringTable> cache;
    // The lock is held during the read as well, so two threads asking for the same new locale
    // parse its table once.
    QMutexLocker locker(&lock);
    auto it = cache.find(locale);
    if (it == cache.end()) {
        auto table = readStringTable(locale);
        if (!table)
            return nullptr;
        // A std::map keeps its nodes in place when others are inserted, and a stored table is not
        // changed again, so callers can read it after the lock is released.
        it = cache.emplace(locale, std::move(*table)).first;
    }
    return &it->second;  // entries are never removed, so the address stays valid
}

struct TextKeyRow {
    const char *text;
    const char *key;
};

// The whole text is compared, case included: with the session states, "Recording" finds its row
// while "recording" comes back as given. N is deduced from the table, so a row can be added
// without updating a count.
template <std::size_t N>
QString translateFixedText(const TextKeyRow (&rows)[N], const QString &text, AppSupportedLocale locale)
{
    for (const TextKeyRow &row : rows) {
        if (text == QString::fromUtf8(row.text))
            return localizedText(QString::fromUtf8(row.key), locale);
    }
    return text;
}

bool hasBlankBeforeUnit(AppSupportedLocale locale)
{
    switch (locale) {
    case AppSupportedLocale::zhHans:
    case AppSupportedLocale::ja:
    case AppSupportedLocale::ko:
        return false;
    // A locale added later gets the blank unless it is listed above.
    default:
        return true;
    }
}

// The pieces before and after a key name in one built sentence.
struct Around {
    const char *before;
    const char *after;
};

// Adds no blanks of its own; those a language needs are part of the pieces.
QString placeAround(const Around &around, const QString &keyName)
{
    return QString::fromUtf8(around.before) + keyName + QString::fromUtf8(around.after);
}

}  // namespace

QString localizedText(const QString &key, AppSupportedLocale locale)
{
    const StringTable *table = cachedStringTable(locale);
    if (!table)
        return key;
    // The default covers absent keys only; an entry that is present but empty is returned empty.
    return table->value(key, key);
}

QHash<QString, QString> stringTable(AppSupportedLocale locale)
{
    const StringTable *table = cachedStringTable(locale);
    // The copy shares its data with the cache until it is changed, so it costs little, and a
    // caller's changes do not reach the cache.
    return table ? *table : StringTable{};
}

// The language is the thing being named, the locale is the language of the answer: the value 7
// with the Japanese locale looks up "settings.interface_language.spanish" in the Japanese table.
QString localizedName(AppInterfaceLanguage language, AppSupportedLocale locale)
{
    static constexpr const char *kKeys[] = {
        textKey("settings.interface_language.system"),  textKey("settings.interface_language.zh_hans"),
        textKey("settings.interface_language.english"), textKey("settings.interface_language.japanese"),
        textKey("settings.interface_language.korean"),  textKey("settings.interface_language.french"),
        textKey("settings.interface_language.german"),  textKey("settings.interface_language.spanish"),
    };
    // The index is not checked, so the value must be an enumerator that has a row.
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(language)]), locale);
}

QString localizedName(ASRProviderType provider, AppSupportedLocale locale)
{
    static constexpr const char *kKeys[] = {
        textKey("provider.apple"),      textKey("provider.whisper_local"), textKey("provider.sense_voice"),
        textKey("provider.paraformer"), textKey("provider.qwen3_asr"),
    };
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(provider)]), locale);
}

// Has its own table in the same order as the provider names above; a new provider needs a row in
// both.
QString localizedSubtitle(ASRProviderType provider, AppSupportedLocale locale)
{
    static constexpr const char *kKeys[] = {
        textKey("provider.apple.subtitle"),       textKey("provider.whisper_local.subtitle"),
        textKey("provider.sense_voice.subtitle"), textKey("provider.paraformer.subtitle"),
        textKey("provider.qwen3_asr.subtitle"),
    };
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(provider)]), locale);
}

QString localizedSubtitle(CorrectionBackend backend, AppSupportedLocale locale)
{
    // Being disabled has a row like the other backends, so it needs no branch.
    static constexpr const char *kKeys[] = {
        textKey("correction_backend.disabled.subtitle"),
        textKey("correction_backend.llama_cpp.subtitle"),
        textKey("correction_backend.apple_mlx.subtitle"),
    };
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(backend)]), locale);
}

QString localizedName(AppearanceMode mode, AppSupportedLocale locale)
{
    static constexpr const char *kKeys[] = {textKey("appearance.light"), textKey("appearance.dark")};
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(mode)]), locale);
}

QString localizedName(OverlayIndicatorStyle style, AppSupportedLocale locale)
{
    static constexpr const char *kKeys[] = {
        textKey("overlay.floating_ring"),  textKey("overlay.screen_edge_glow"), textKey("overlay.notch_pill"),
        textKey("overlay.spatial_bubble"), textKey("overlay.three_body"),       textKey("overlay.wave_ripple"),
    };
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(style)]), locale);
}

// Indexed like the style names above; rows swapped in just one of the two tables would pair a
// style with another's description.
QString localizedDescription(OverlayIndicatorStyle style, AppSupportedLocale locale)
{
    static constexpr const char *kKeys[] = {
        textKey("overlay.floating_ring.description"), textKey("overlay.screen_edge_glow.description"),
        textKey("overlay.notch_pill.description"),    textKey("overlay.spatial_bubble.description"),
        textKey("overlay.three_body.description"),    textKey("overlay.wave_ripple.description"),
    };
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(style)]), locale);
}

QString localizedTitle(SidebarItem item, AppSupportedLocale locale)
{
    // The third row takes its key from "translator.title", so the keys cannot be built by adding a
    // case name to "sidebar.".
    static constexpr const char *kKeys[] = {
        textKey("sidebar.dashboard"), textKey("sidebar.voice_input"), textKey("translator.title"),
        textKey("sidebar.history"),   textKey("sidebar.models"),      textKey("sidebar.laboratory"),
        textKey("sidebar.hotkey"),    textKey("sidebar.appearance"),  textKey("sidebar.privacy"),
        textKey("sidebar.settings"),  textKey("sidebar.debug_logs"),
    };
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(item)]), locale);
}

// The side word brings its own trailing blank, so nothing is put before the symbol: rightCommand
// gives "Right ⌘" in English and "右⌘" in Chinese.
QString localizedLabel(HotkeyType hotkey, AppSupportedLocale locale)
{
    switch (hotkey) {
    case HotkeyType::fn:
        return QStringLiteral("Fn");
    case HotkeyType::rightCommand:
        return hotkeySideLabel(true, locale) + QStringLiteral("⌘");
    case HotkeyType::leftControl:
        return hotkeySideLabel(false, locale) + QStringLiteral("⌃");
    case HotkeyType::rightControl:
        return hotkeySideLabel(true, locale) + QStringLiteral("⌃");
    case HotkeyType::rightOption:
        return hotkeySideLabel(true, locale) + QStringLiteral("⌥");
    case HotkeyType::leftOption:
        return hotkeySideLabel(false, locale) + QStringLiteral("⌥");
    }
    // The switch has no default label, so a compiler can warn when a new hotkey is left out. A
    // value outside the enumerators ends here with an empty string.
    return {};
}

// Follows the cases of localizedLabel and adds the key's name: leftOption gives "Left ⌥ Alt" in
// English and "左⌥ Alt" in Chinese. A new hotkey has to go into both switches.
QString hotkeyOptionLabel(HotkeyType hotkey, AppSupportedLocale locale)
{
    switch (hotkey) {
    case HotkeyType::fn:
        return QStringLiteral("Fn");
    case HotkeyType::rightCommand:
        return hotkeySideLabel(true, locale) + QStringLiteral("⌘ Super");
    case HotkeyType::leftControl:
        return hotkeySideLabel(false, locale) + QStringLiteral("⌃ Ctrl");
    case HotkeyType::rightControl:
        return hotkeySideLabel(true, locale) + QStringLiteral("⌃ Ctrl");
    case HotkeyType::rightOption:
        return hotkeySideLabel(true, locale) + QStringLiteral("⌥ Alt");
    case HotkeyType::leftOption:
        return hotkeySideLabel(false, locale) + QStringLiteral("⌥ Alt");
    }
    return {};
}

QString localizedUnit(CountUnit unit, AppSupportedLocale locale)
{
    static constexpr const char *kKeys[] = {
        textKey("unit.times"),  textKey("unit.records"),    textKey("unit.entries"),
        textKey("unit.people"), textKey("unit.characters"),
    };
    return localizedText(QString::fromUtf8(kKeys[static_cast<int>(unit)]), locale);
}

// For 12 records the German result is "12", a blank and the "unit.records" text; the Japanese one
// has no blank. The unit word does not depend on the count.
QString localizedCount(qint64 count, CountUnit unit, AppSupportedLocale locale)
{
    const QString separator = hasBlankBeforeUnit(locale) ? QStringLiteral(" ") : QString();
    return QString::number(count) + separator + localizedUnit(unit, locale);
}

QString fileSizeText(qint64 bytes, AppSupportedLocale locale)
{
    struct SizeWords {
        const char *zero;
        const char *byte;   // %1 is the count, one or minus one
        const char *bytes;  // %1 is the count
        // Null where the language uses the common letters in kUnits; only the French row fills it.
        const char *units[6];
    };
    static constexpr const char *kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // The row order is Chinese, English, Japanese, Korean, French, German, Spanish. One and many
    // have separate columns because English, French and Spanish change the word; the other rows
    // repeat theirs.
    static constexpr SizeWords kWords[] = {
        {"零 KB", "%1 字节", "%1 字节", {}},
        {"Zero KB", "%1 byte", "%1 bytes", {}},
        {"0 KB", "%1 バイト", "%1 バイト", {}},
        {"0 KB", "%1바이트", "%1바이트", {}},
        {"Zéro Ko", "%1 octet", "%1 octets", {"Ko", "Mo", "Go", "To", "Po", "Eo"}},
        {"Null KB", "%1 Byte", "%1 Byte", {}},
        {"Cero KB", "%1 byte", "%1 bytes", {}},
    };
    const SizeWords &words = kWords[static_cast<int>(locale)];
    if (bytes == 0)
        return QString::fromUtf8(words.zero);
    // The absolute value picks the range and the word, while the number keeps its sign: -1 gives
    // "-1 byte" and -532 gives "-532 bytes".
    if (std::abs(bytes) < 1000)
        return QString::fromUtf8(std::abs(bytes) == 1 ? words.byte : words.bytes).arg(bytes);

    // Whole kilobytes, one decimal for megabytes, two beyond; a rounding that reaches 1000 moves
    // up a unit, trailing zeros are dropped.
    static constexpr int kDecimals[] = {0, 1, 2, 2, 2, 2};
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    // For 999999 bytes the value 999.999 rounds to 1000 without decimals, so it goes on as
    // 0.999999 and shows as "1 MB", not "1000 KB". The division uses the unrounded value, so
    // rounding does not add up: 1500000 bytes pass through 1500 and end as "1.5 MB".
    for (;;) {
        const double scale = std::pow(10.0, kDecimals[unit]);
        const double rounded = std::round(value * scale) / scale;
        // The last unit is accepted whatever the number, which bounds the loop and the index into
        // the tables.
        if (std::abs(rounded) < 1000.0 || unit + 1 == std::size(kUnits)) {
            QString number = QString::number(rounded, 'f', kDecimals[unit]);
            // Without this test a whole number would lose its zeros too, and "120" would become
            // "12".
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char('.')))
                    number.chop(1);
            }
            // Has to come after the trimming, which looks for a '.'. With the French locale "1.5"
            // becomes "1,5", and the result is "1,5 Mo".
            number.replace(QLatin1Char('.'), QLocale(rawValue(locale)).decimalPoint());
            const char *name = words.units[unit] ? words.units[unit] : kUnits[unit];
            return number + QLatin1Char(' ') + QString::fromUtf8(name);
        }
        value /= 1000.0;
        ++unit;
    }
}

QString localizedSessionState(const QString &stateRawValue, AppSupportedLocale locale)
{
    static constexpr TextKeyRow kRows[] = {
        {"Idle", textKey("state.idle")},           {"Armed", textKey("state.armed")},
        {"Recording", textKey("state.recording")}, {"Finalizing", textKey("state.finalizing")},
        {"Committed", textKey("state.committed")}, {"Cancelled", textKey("state.cancelled")},
    };
    return translateFixedText(kRows, stateRawValue, locale);
}

// The names to match stay the same in every locale: "英文" finds its row, while "English" is not in
// the table and comes back as given.
QString localizedTargetLanguage(const QString &targetName, AppSupportedLocale locale)
{
    static constexpr TextKeyRow kRows[] = {
        {"英文", textKey("language.target.english")},    {"中文", textKey("language.target.chinese")},
        {"日本語", textKey("language.target.japanese")}, {"한국어", textKey("language.target.korean")},
        {"Français", textKey("language.target.french")}, {"Deutsch", textKey("language.target.german")},
        {"Español", textKey("language.target.spanish")},
    };
    return translateFixedText(kRows, targetName, locale);
}

// The Chinese label itself is what selects the key, so a label reworded elsewhere must be changed
// here too, or it is shown untranslated.
QString localizedWhisperSpeed(const QString &speedLabel, AppSupportedLocale locale)
{
    static constexpr TextKeyRow kRows[] = {
        {"极快", textKey("whisper.speed.ultra_fast")}, {"很快", textKey("whisper.speed.very_fast")},
        {"较快", textKey("whisper.speed.fast")},       {"适中", textKey("whisper.speed.moderate")},
        {"较慢", textKey("whisper.speed.slow")},
    };
    return translateFixedText(kRows, speedLabel, locale);
}

QString localizedWhisperDescription(const QString &modelId, const QString &fallback, AppSupportedLocale locale)
{
    static constexpr TextKeyRow kRows[] = {
        {"tiny", textKey("whisper.description.tiny")},
        {"base", textKey("whisper.description.base")},
        {"small", textKey("whisper.description.small")},
        {"medium-q5_0", textKey("whisper.description.medium_q5")},
        {"medium", textKey("whisper.description.medium")},
        {"belle-zh-q5_0", textKey("whisper.description.belle_zh")},
        {"breeze-asr-25-q5_k", textKey("whisper.description.breeze_asr")},
    };
    // translateFixedText would return the id of an unknown model, where the fallback is wanted, so
    // the search is written out. Ids are compared whole: "medium-q5_0" does not match the "medium"
    // row.
    for (const TextKeyRow &row : kRows) {
        if (modelId == QString::fromUtf8(row.text))
            return localizedText(QString::fromUtf8(row.key), locale);
    }
    return fallback;
}

QString hotkeySideLabel(bool isRight, AppSupportedLocale locale)
{
    struct Sides {
        const char *right;
        const char *left;
    };
    // Indexed by AppSupportedLocale, as are the sentence tables below.
    static constexpr Sides kSides[] = {
        {"右", "左"},           {"Right ", "Left "},   {"右", "左"},       {"오른쪽 ", "왼쪽 "},
        {"Droite ", "Gauche "}, {"Rechts ", "Links "}, {"Der. ", "Izq. "},
    };
    const Sides &sides = kSides[static_cast<int>(locale)];
    return QString::fromUtf8(isRight ? sides.right : sides.left);
}

// "Fn" gives "Try holding Fn and speaking" in English. In Japanese and Korean the sentence opens
// with the key name, so the piece before it is empty.
QString tryHoldingHint(const QString &keyName, AppSupportedLocale locale)
{
    static constexpr Around kSentences[] = {
        {"按住 ", " 说话试试"},
        {"Try holding ", " and speaking"},
        {"", " を押しながら話してみてください"},
        {"", "을 누른 채 말해 보세요"},
        {"Essaie de maintenir ", " et de parler"},
        {"Halte ", " gedrueckt und sprich los"},
        {"Prueba a mantener ", " y hablar"},
    };
    return placeAround(kSentences[static_cast<int>(locale)], keyName);
}

// One piece is empty in each language, depending on whether the verb comes before or after the
// key: "Hold Fn", but "Fn gedrueckt halten".
QString holdKeyLabel(const QString &keyName, AppSupportedLocale locale)
{
    static constexpr Around kSentences[] = {
        {"按住 ", ""},        {"Hold ", ""},      {"", " を長押し"},
        {"", " 길게 누르기"}, {"Maintenir ", ""}, {"", " gedrueckt halten"},
        {"Mantener ", ""},
    };
    return placeAround(kSentences[static_cast<int>(locale)], keyName);
}

// The key name goes in as given, side word included: "Right ⌘" makes the English text start with
// "Hold Right ⌘ to speak".
QString historyEmptyHint(const QString &keyName, AppSupportedLocale locale)
{
    static constexpr Around kSentences[] = {
        {"按住 ", " 说话，结果会自动保存在这里"},
        {"Hold ", " to speak, results will be saved here automatically"},
        {"", " を押しながら話すと、結果がここに自動保存されます"},
        {"", "을 누른 채 말하면 결과가 여기에 자동 저장됩니다"},
        {"Maintenez ", " pour parler, les résultats seront sauvegardés ici"},
        {"Halte ", " gedrueckt und sprich, Ergebnisse werden hier gespeichert"},
        {"Mantén ", " para hablar, los resultados se guardarán aquí"},
    };
    return placeAround(kSentences[static_cast<int>(locale)], keyName);
}

// The name comes from Qt's own locale data and not from the string tables, so it does not depend
// on a table being readable.
QString monthAbbreviation(const QDate &date, AppSupportedLocale locale)
{
    return QLocale(rawValue(locale)).toString(date, QStringLiteral("MMM"));
}

}  // namespace parlendo
