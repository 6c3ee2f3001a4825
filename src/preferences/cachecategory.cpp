/*
 * Gives each storage category its raw name, symbol and colours from one table indexed by the enum
 * value, and builds its text keys from the raw name. Reading a raw name back searches the same
 * table, so both directions agree.
 */
#include "preferences/cachecategory.h"

#include "settings/localization.h"

namespace parlendo {

namespace {

struct CategoryLook {
    const char *raw;
    const char *symbol;
    // The desktop's named colours as fixed light and dark pairs.
    QRgb light;
    QRgb dark;
};

// Rows must stand in the order of the enum, because look() uses the case's number as the index
// without a check: senseVoiceModel is 2 and takes the third row. A case added in the middle needs
// its row at the same place.
constexpr CategoryLook kLooks[] = {
    {"whisperModels", "waveform", 0x007aff, 0x0a84ff},
    {"correctionModels", "text.magnifyingglass", 0xaf52de, 0xbf5af2},
    {"senseVoiceModel", "ear", 0xff9500, 0xff9f0a},
    {"paraformerModel", "person.wave.2", 0x34c759, 0x30d158},
    {"punctuationModel", "textformat.abc.dottedunderline", 0x32ade6, 0x64d2ff},
    {"qwen3ASRModel", "brain", 0xff2d55, 0xff375f},
    {"historyRecords", "clock.arrow.circlepath", 0xff3b30, 0xff453a},
    {"usageMetrics", "chart.bar", 0xffcc00, 0xffd60a},
};

const CategoryLook &look(CacheCategory category) { return kLooks[static_cast<int>(category)]; }

}  // namespace

QString rawValue(CacheCategory category) { return QString::fromLatin1(look(category).raw); }

std::optional<CacheCategory> cacheCategoryFromRawValue(const QString &text)
{
    for (CacheCategory category : kAllCacheCategories) {
        if (text == QLatin1String(look(category).raw))
            return category;
    }
    return std::nullopt;
}

QString localizedName(CacheCategory category, AppSupportedLocale locale)
{
    const QString key = QStringLiteral("cache.") + rawValue(category);
    return localizedText(key, locale);
}

QString localizedDescription(CacheCategory category, AppSupportedLocale locale)
{
    const QString key = QStringLiteral("cache.") + rawValue(category) + QStringLiteral(".description");
    return localizedText(key, locale);
}

QString symbolName(CacheCategory category) { return QString::fromLatin1(look(category).symbol); }

QColor categoryColor(CacheCategory category, bool darkAppearance)
{
    // The table's values carry no alpha; fromRgb ignores that part and gives an opaque colour.
    return QColor::fromRgb(darkAppearance ? look(category).dark : look(category).light);
}

}  // namespace parlendo
