#pragma once

// The looks every page and sheet is held to in its screenshot tests: its default size in English
// and Chinese, light and dark, and the minimum window in German, the longest of the languages.
#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <vector>

namespace parlendo::test {

// A page's share of the main window at its default size, 900×620.
inline constexpr QSize kDefaultWindowPageSize{679, 582};
// A page's share of the main window at its minimum size, 720×480: the sidebar (220) and its
// separator beside it, the window header (38) above it.
inline constexpr QSize kMinimumWindowPageSize{499, 442};

struct Look {
    QString name;
    AppSupportedLocale locale;
    AppearanceMode appearance;
    QSize size;
    AppInterfaceLanguage language;  // the setting that picks `locale`
};

// `defaultSize` is the view's size at the default window size; `smallest` its size in the
// minimum window (a sheet keeps its own size there).
inline std::vector<Look> standardLooks(QSize defaultSize = kDefaultWindowPageSize,
                                       QSize smallest = kMinimumWindowPageSize)
{
    return {
        {QStringLiteral("en-light"), AppSupportedLocale::en, AppearanceMode::light, defaultSize,
         AppInterfaceLanguage::english},
        {QStringLiteral("en-dark"), AppSupportedLocale::en, AppearanceMode::dark, defaultSize,
         AppInterfaceLanguage::english},
        {QStringLiteral("zh-light"), AppSupportedLocale::zhHans, AppearanceMode::light, defaultSize,
         AppInterfaceLanguage::simplifiedChinese},
        {QStringLiteral("zh-dark"), AppSupportedLocale::zhHans, AppearanceMode::dark, defaultSize,
         AppInterfaceLanguage::simplifiedChinese},
        {QStringLiteral("de-smallest"), AppSupportedLocale::de, AppearanceMode::light, smallest,
         AppInterfaceLanguage::german},
    };
}

// What the main window paints under its pages (Theme.windowBackground), for a view shown alone.
inline QColor windowBackground(AppearanceMode appearance)
{
    return appearance == AppearanceMode::dark ? QColor(0x1e, 0x1e, 0x20) : QColor(0xf5, 0xf5, 0xf7);
}

}  // namespace parlendo::test
