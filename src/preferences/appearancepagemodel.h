#pragma once

#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <functional>
#include <optional>

namespace parlendo {

class ASRSettings;
class ThemeColors;

// The appearance page: the options of its menus in the interface language ({value, text} maps,
// value the raw value the settings take) and the palette choice. No palette stored means the
// palette follows the appearance, so choosing the appearance's own palette stores none. GUI thread.
class AppearancePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString displayedPalette READ displayedPalette NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList appearanceOptions READ appearanceOptions NOTIFY textsChanged)
    Q_PROPERTY(QVariantList paletteOptions READ paletteOptions NOTIFY textsChanged)
    Q_PROPERTY(QVariantList indicatorOptions READ indicatorOptions NOTIFY textsChanged)
    Q_PROPERTY(QString indicatorDescription READ indicatorDescription NOTIFY textsChanged)
    Q_PROPERTY(QVariantList recognitionLanguageOptions READ recognitionLanguageOptions NOTIFY textsChanged)
    Q_PROPERTY(QVariantList interfaceLanguageOptions READ interfaceLanguageOptions NOTIFY textsChanged)
public:
    // With `colors`, appearance and palette choices blend the theme colours into their new values.
    explicit AppearancePageModel(ASRSettings &settings, ThemeColors *colors = nullptr, QObject *parent = nullptr);

    // The palette a choice stores: none when it is the appearance's own.
    static std::optional<ThemePalette> paletteToStore(ThemePalette chosen, AppearanceMode appearance);

    QString displayedPalette() const;
    // A palette raw value ("peach", "lavender", "sprout"); anything else changes nothing.
    Q_INVOKABLE void choosePalette(const QString &palette);
    // An appearance raw value; anything else changes nothing.
    Q_INVOKABLE void chooseAppearance(const QString &appearance);

    QVariantList appearanceOptions() const;
    QVariantList paletteOptions() const;
    QVariantList indicatorOptions() const;
    QString indicatorDescription() const;
    QVariantList recognitionLanguageOptions() const;
    QVariantList interfaceLanguageOptions() const;

signals:
    void paletteChanged();
    void textsChanged();

private:
    AppSupportedLocale locale() const;
    void animated(const std::function<void()> &change);

    ASRSettings &m_settings;
    ThemeColors *m_colors;
};

}  // namespace parlendo
