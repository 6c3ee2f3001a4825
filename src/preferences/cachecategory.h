#pragma once

#include "settings/interfacelanguage.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace parlendo {

// The kinds of local data the storage sheet measures and clears, in the order of its rows. The
// raw value of a case is its own name.
enum class CacheCategory {
    whisperModels,
    correctionModels,
    senseVoiceModel,
    paraformerModel,
    punctuationModel,
    qwen3ASRModel,
    historyRecords,
    usageMetrics,
};

inline constexpr std::array kAllCacheCategories{
    CacheCategory::whisperModels,   CacheCategory::correctionModels, CacheCategory::senseVoiceModel,
    CacheCategory::paraformerModel, CacheCategory::punctuationModel, CacheCategory::qwen3ASRModel,
    CacheCategory::historyRecords,  CacheCategory::usageMetrics,
};

QString rawValue(CacheCategory category);
// Exactly one of the eight raw values, compared case-sensitively; anything else gives none.
std::optional<CacheCategory> cacheCategoryFromRawValue(const QString &text);

// "cache.<raw value>" and "cache.<raw value>.description" in the locale's table.
QString localizedName(CacheCategory category, AppSupportedLocale locale);
QString localizedDescription(CacheCategory category, AppSupportedLocale locale);

// The row's symbol name and its colour, one of the desktop's named colours (not a theme colour).
QString symbolName(CacheCategory category);
QColor categoryColor(CacheCategory category, bool darkAppearance);

// Only the correction-models row opens a list of its own instead of toggling the selection.
inline bool hasDrillDown(CacheCategory category) { return category == CacheCategory::correctionModels; }
// Whether a size is measured and shown for the category (the model folders only).
inline bool hasSize(CacheCategory category)
{
    return category != CacheCategory::historyRecords && category != CacheCategory::usageMetrics;
}

}  // namespace parlendo
