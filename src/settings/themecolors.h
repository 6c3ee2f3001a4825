#pragma once

#include "settings/sharedmodels.h"

#include <QColor>
#include <QObject>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace parlendo {

class ASRSettings;

// The sixteen named colours every window, page and indicator draws with.
enum class ThemeColor {
    green,
    teal,
    accent,
    accentLight,
    warning,
    accentSoft,
    muted,
    blue,
    mint,
    success,
    failure,
    link,
    notice,
    destructive,
    border,
    shadow,
};

// One colour of one palette: a value for a light and one for a dark appearance (sRGB, opaque).
struct ThemeColorPair {
    QColor light;
    QColor dark;

    QColor resolved(bool darkAppearance) const { return darkAppearance ? dark : light; }
    bool operator==(const ThemeColorPair &) const = default;
};

// The colours of the palette the user chose, or, with no palette chosen, of the appearance's own
// palette (dark: lavenderDream, light: peachCoral). Each colour resolves to its light or dark value
// by the appearance it is drawn in: by default the appearance setting, which the app's windows
// follow; a view drawn otherwise sets darkAppearance itself. colorsChanged tells QML bindings to
// read again whenever the palette, the appearance or darkAppearance changes. GUI thread only.
class ThemeColors : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool darkAppearance READ darkAppearance WRITE setDarkAppearance NOTIFY colorsChanged)
    Q_PROPERTY(QColor green READ green NOTIFY colorsChanged)
    Q_PROPERTY(QColor teal READ teal NOTIFY colorsChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentLight READ accentLight NOTIFY colorsChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY colorsChanged)
    Q_PROPERTY(QColor muted READ muted NOTIFY colorsChanged)
    Q_PROPERTY(QColor blue READ blue NOTIFY colorsChanged)
    Q_PROPERTY(QColor mint READ mint NOTIFY colorsChanged)
    Q_PROPERTY(QColor success READ success NOTIFY colorsChanged)
    Q_PROPERTY(QColor failure READ failure NOTIFY colorsChanged)
    Q_PROPERTY(QColor link READ link NOTIFY colorsChanged)
    Q_PROPERTY(QColor notice READ notice NOTIFY colorsChanged)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY colorsChanged)
    Q_PROPERTY(QColor border READ border NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
    // 0 in a light appearance, 1 in a dark one, in between while a change of appearance blends.
    Q_PROPERTY(double darkness READ darkness NOTIFY colorsChanged)

public:
    static ThemeColorPair pair(ThemeColor color, ThemePalette palette);
    static ThemePalette effectivePalette(std::optional<ThemePalette> chosen, AppearanceMode appearance);

    // settings must outlive the object.
    explicit ThemeColors(const ASRSettings &settings, QObject *parent = nullptr);

    // The pair of the palette in force now.
    ThemeColorPair pair(ThemeColor color) const;
    // The colour shown now: the pair's value for the appearance, or on its way there.
    QColor color(ThemeColor color) const;

    bool darkAppearance() const;
    // From now on colours resolve for this appearance instead of following the setting.
    void setDarkAppearance(bool dark);

    // A change of the appearance setting, made anywhere, blends the colours from those shown to
    // the new ones over this time, easing in and out.
    static constexpr std::chrono::milliseconds kAppearanceBlend{250};

    // Runs `change` (a choice of palette or appearance); if it changes the colours, they blend
    // from those shown now to the new ones over `duration` (a change of appearance over
    // kAppearanceBlend), easing in and out. Other changes of the palette switch at once.
    void animateChange(const std::function<void()> &change,
                       std::chrono::milliseconds duration = std::chrono::milliseconds(300));
    bool isBlending() const;
    // The colour once any blend under way has ended: for what is drawn once and does not follow
    // the blend, such as a dialog's style sheet.
    QColor settledColor(ThemeColor color) const;

    double darkness() const;
    // The colour between a light and a dark value that `darkness` calls for; for the views' own
    // light and dark colours, which then blend with the theme's.
    Q_INVOKABLE static QColor mix(const QColor &light, const QColor &dark, double darkness);

    QColor green() const { return color(ThemeColor::green); }
    QColor teal() const { return color(ThemeColor::teal); }
    QColor accent() const { return color(ThemeColor::accent); }
    QColor accentLight() const { return color(ThemeColor::accentLight); }
    QColor warning() const { return color(ThemeColor::warning); }
    QColor accentSoft() const { return color(ThemeColor::accentSoft); }
    QColor muted() const { return color(ThemeColor::muted); }
    QColor blue() const { return color(ThemeColor::blue); }
    QColor mint() const { return color(ThemeColor::mint); }
    QColor success() const { return color(ThemeColor::success); }
    QColor failure() const { return color(ThemeColor::failure); }
    QColor link() const { return color(ThemeColor::link); }
    QColor notice() const { return color(ThemeColor::notice); }
    QColor destructive() const { return color(ThemeColor::destructive); }
    QColor border() const { return color(ThemeColor::border); }
    QColor shadow() const { return color(ThemeColor::shadow); }

signals:
    void colorsChanged();

private:
    void settingChanged();

    void startBlend(std::chrono::milliseconds duration);

    const ASRSettings &m_settings;
    std::optional<bool> m_darkAppearance;  // none: follow the appearance setting
    // What the colours are heading for: the palette and appearance last heard of.
    ThemePalette m_targetPalette;
    bool m_targetDark;
    // A blend under way: the colours and darkness it started from, and its progress from 0 to 1.
    std::array<QColor, 16> m_blendFrom;
    double m_blendFromDarkness = 0;
    QVariantAnimation *m_blend = nullptr;
    std::optional<std::chrono::milliseconds> m_pendingBlend;
};

}  // namespace parlendo
