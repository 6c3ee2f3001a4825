/*
 * Turns the stored settings into what the appearance page shows, and the page's choices back into
 * settings. The option lists and texts are built anew on each read in the current interface
 * language; nothing is cached, and the settings' change signals only make QML read again. A
 * palette choice is parsed from its raw value, reduced to none when it is the appearance's own,
 * and stored through the theme colours' animation when there is one.
 */
#include "preferences/appearancepagemodel.h"

#include "settings/asrsettings.h"
#include "settings/localization.h"
#include "settings/recognitionlanguage.h"
#include "settings/themecolors.h"

namespace parlendo {

namespace {

QVariantMap option(const QString &value, const QString &text)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

}  // namespace

AppearancePageModel::AppearancePageModel(ASRSettings &settings, ThemeColors *colors, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_colors(colors)
{
    // Both signals lead to paletteChanged because the displayed palette comes from the stored one
    // or, when none is stored, from the appearance.
    connect(&m_settings, &ASRSettings::themePaletteChanged, this, &AppearancePageModel::paletteChanged);
    connect(&m_settings, &ASRSettings::appearanceChanged, this, &AppearancePageModel::paletteChanged);
    connect(&m_settings, &ASRSettings::interfaceLanguageChanged, this, &AppearancePageModel::textsChanged);
    // The indicator description follows the chosen style and notifies through textsChanged, so a
    // new style also makes QML read the option lists again.
    connect(&m_settings, &ASRSettings::overlayIndicatorStyleChanged, this, &AppearancePageModel::textsChanged);
}

AppSupportedLocale AppearancePageModel::locale() const { return resolvedLocale(m_settings.interfaceLanguage()); }

std::optional<ThemePalette> AppearancePageModel::paletteToStore(ThemePalette chosen, AppearanceMode appearance)
{
    // An explicit value equal to the appearance's own would stay fixed when the appearance changes
    // later; storing none lets the palette follow.
    if (chosen == ThemeColors::effectivePalette(std::nullopt, appearance))
        return std::nullopt;
    return chosen;
}

QString AppearancePageModel::displayedPalette() const
{
    return rawValue(ThemeColors::effectivePalette(m_settings.themePalette(), m_settings.appearance()));
}

void AppearancePageModel::choosePalette(const QString &palette)
{
    // An unknown raw value returns before the signal below, so neither the setting nor the menu is
    // touched.
    const std::optional<ThemePalette> chosen = themePaletteFromRawValue(palette);
    if (!chosen)
        return;
    animated([&] { m_settings.setThemePalette(paletteToStore(*chosen, m_settings.appearance())); });
    // The menu shows the displayed palette again, also when nothing changed.
    emit paletteChanged();
}

void AppearancePageModel::chooseAppearance(const QString &appearance)
{
    if (const std::optional<AppearanceMode> chosen = appearanceModeFromRawValue(appearance))
        animated([&] { m_settings.setAppearance(*chosen); });
}

void AppearancePageModel::animated(const std::function<void()> &change)
{
    // Without theme colours the change still has to be applied, only without a blend.
    if (m_colors)
        m_colors->animateChange(change);
    else
        change();
}

QVariantList AppearancePageModel::appearanceOptions() const
{
    QVariantList options;
    for (AppearanceMode mode : kAllAppearanceModes)
        options << option(rawValue(mode), localizedName(mode, locale()));
    return options;
}

QVariantList AppearancePageModel::paletteOptions() const
{
    QVariantList options;
    for (ThemePalette palette : kAllThemePalettes) {
        // The raw value completes the text key: "peach" is looked up as "theme.peach".
        const QString key = QStringLiteral("theme.") + rawValue(palette);
        options << option(rawValue(palette), localizedText(key, locale()));
    }
    return options;
}

QVariantList AppearancePageModel::indicatorOptions() const
{
    QVariantList options;
    for (OverlayIndicatorStyle style : kAllOverlayIndicatorStyles)
        options << option(rawValue(style), localizedName(style, locale()));
    return options;
}

QString AppearancePageModel::indicatorDescription() const
{
    return localizedDescription(m_settings.overlayIndicatorStyle(), locale());
}

QVariantList AppearancePageModel::recognitionLanguageOptions() const
{
    QVariantList options;
    // The value is the language's id, while the text joins its flag and its localized name with a
    // space.
    for (const RecognitionLanguage &language : RecognitionLanguage::all())
        options << option(language.id, language.flag + u' ' + language.localizedName(locale()));
    return options;
}

QVariantList AppearancePageModel::interfaceLanguageOptions() const
{
    QVariantList options;
    for (AppInterfaceLanguage language : kAllAppInterfaceLanguages)
        options << option(rawValue(language), localizedName(language, locale()));
    return options;
}

}  // namespace parlendo
