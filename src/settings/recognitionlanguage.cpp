/*
 * Holds one fixed table of recognition languages and serves it in two ways. The catalogue is built
 * from the table once and handed out by reference; find() searches that catalogue, while
 * localizedName() goes back to the table, because the text key is not copied into the public
 * records.
 */
#include "recognitionlanguage.h"

#include "localization.h"

#include <QHashFunctions>

namespace parlendo {

namespace {

struct Row {
    const char *id;
    const char *appleLocale;
    const char *whisperCode;
    const char *displayName;
    const char *flag;
    const char *nameKey;
};

// The order here is the picker order, and the first row is also what find() falls back to, so
// another language placed on top would change the fallback.
constexpr Row kRows[] = {
    {"zh-CN", "zh-CN", "zh", "简体中文", "🇨🇳", textKey("language.recog.zh_cn")},
    {"zh-TW", "zh-TW", "zh", "繁體中文", "🇹🇼", textKey("language.recog.zh_tw")},
    {"zh-HK", "zh-HK", "zh", "粵語（廣東話）", "🇭🇰", textKey("language.recog.zh_hk")},
    {"en-US", "en-US", "en", "English (US)", "🇺🇸", textKey("language.recog.en_us")},
    {"en-GB", "en-GB", "en", "English (UK)", "🇬🇧", textKey("language.recog.en_uk")},
    {"ja-JP", "ja-JP", "ja", "日本語", "🇯🇵", textKey("language.recog.ja")},
    {"ko-KR", "ko-KR", "ko", "한국어", "🇰🇷", textKey("language.recog.ko")},
    {"fr-FR", "fr-FR", "fr", "Français", "🇫🇷", textKey("language.recog.fr")},
    {"de-DE", "de-DE", "de", "Deutsch", "🇩🇪", textKey("language.recog.de")},
    {"es-ES", "es-ES", "es", "Español", "🇪🇸", textKey("language.recog.es")},
    // Locale-based recognisers have no "automatic": they run in Simplified Chinese.
    {"auto", "zh-CN", "auto", "Auto", "🌐", textKey("language.recog.auto")},
};

QList<RecognitionLanguage> buildCatalogue()
{
    QList<RecognitionLanguage> list;
    for (const Row &row : kRows) {
        list.append({QString::fromUtf8(row.id), QString::fromUtf8(row.appleLocale), QString::fromUtf8(row.whisperCode),
                     QString::fromUtf8(row.displayName), QString::fromUtf8(row.flag)});
    }
    return list;
}

}  // namespace

const QList<RecognitionLanguage> &RecognitionLanguage::all()
{
    // Built on the first call and kept until the program ends, so references to the list and its
    // records stay valid.
    static const QList<RecognitionLanguage> catalogue = buildCatalogue();
    return catalogue;
}

RecognitionLanguage RecognitionLanguage::find(const QString &id)
{
    for (const RecognitionLanguage &language : all()) {
        if (language.id == id)
            return language;
    }
    // Reached for an empty or unknown id; front() relies on the table having at least one row.
    return all().front();
}

QString RecognitionLanguage::localizedName(AppSupportedLocale locale) const
{
    for (const Row &row : kRows) {
        // Matched by id alone, so a record with a known id gets the table's name even if its other
        // fields differ.
        if (id == QString::fromUtf8(row.id))
            return localizedText(QString::fromUtf8(row.nameKey), locale);
    }
    return displayName;
}

size_t qHash(const RecognitionLanguage &language, size_t seed)
{
    // Covers the same five fields that the defaulted operator== compares, so equal records hash
    // alike; a field added to the struct belongs here too.
    return qHashMulti(seed, language.id, language.appleLocale, language.whisperCode, language.displayName,
                      language.flag);
}

}  // namespace parlendo
