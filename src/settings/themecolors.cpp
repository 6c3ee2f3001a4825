/*
 * Supplies the theme's colours for the chosen palette and appearance, and blends from the old ones
 * to the new when a setting changes. A setting signal reaches settingChanged(), which records the
 * colours now on show, switches the target and starts the animation. While it runs, color() and
 * darkness() compute values between the recorded start and the target; otherwise they return the
 * target. colorsChanged tells readers to ask again, at the change and at each animation step.
 */
#include "themecolors.h"

#include "settings/asrsettings.h"

#include <QSignalBlocker>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace parlendo {

namespace {

// One table cell: the same colour for the light and the dark appearance, as 0xRRGGBB without
// alpha.
struct Values {
    QRgb light;
    QRgb dark;
};

// By colour (ThemeColor order), then palette (ThemePalette order).
constexpr std::array<std::array<Values, 3>, 16> kTable{{
    /* green */ {{{0x5BB88A, 0x6CD89A}, {0x58A890, 0x70C8A8}, {0x5CB87C, 0x6ED890}}},
    /* teal */ {{{0x38C0A0, 0x58E0C0}, {0x40B0C8, 0x68D0E8}, {0x3BBD8A, 0x58D8A8}}},
    /* accent */ {{{0xD87858, 0xF09878}, {0x8B72D0, 0xA890E8}, {0x6AB04C, 0x7EC850}}},
    /* accentLight */ {{{0xE8B090, 0xF8C8A8}, {0xB8A8E8, 0xD0C0F8}, {0xA8D890, 0xC0E8A8}}},
    /* warning */ {{{0xE09040, 0xF8B060}, {0xC8A050, 0xE0C070}, {0xE8B830, 0xF0D050}}},
    /* accentSoft */ {{{0xE0A080, 0xF8C0A0}, {0xA898E0, 0xC0B8F8}, {0x90C878, 0xA8E090}}},
    /* muted */ {{{0xA09088, 0x786860}, {0x9088A0, 0x706880}, {0x90A088, 0x687860}}},
    /* blue */ {{{0x5898D0, 0x78B8F0}, {0x6898D8, 0x88B8F8}, {0x4898C0, 0x68B8E0}}},
    /* mint */ {{{0x38C0A8, 0x58E0C8}, {0x40B0C0, 0x60D0E0}, {0x50B868, 0x70D888}}},
    /* success */ {{{0x38C098, 0x58E0B8}, {0x40B0B8, 0x68D8E0}, {0x40B870, 0x60D890}}},
    /* failure */ {{{0xE05850, 0xF87870}, {0xD06080, 0xF088A8}, {0xD85848, 0xF07868}}},
    /* link */ {{{0x5898D8, 0x78B8F0}, {0x6890E0, 0x88B0F8}, {0x4890C8, 0x68B0E8}}},
    /* notice */ {{{0xE8A848, 0xF8D078}, {0xD0A848, 0xE8C878}, {0xE0A840, 0xF0C860}}},
    /* destructive */ {{{0xE05850, 0xF87870}, {0xD06088, 0xF088B0}, {0xD85848, 0xF07868}}},
    /* border */ {{{0xE8D8D0, 0x403838}, {0xDCD8E8, 0x383848}, {0xD8E8D0, 0x384038}}},
    /* shadow */ {{{0xD8C0B0, 0x000000}, {0xC8C0D8, 0x000000}, {0xC0D0B0, 0x000000}}},
}};

// Built from the three channels, so the alpha is full although the table entries carry none.
QColor opaque(QRgb rgb) { return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

}  // namespace

ThemeColorPair ThemeColors::pair(ThemeColor color, ThemePalette palette)
{
    // The enum values are the indices and are not checked, so a new colour or palette needs its
    // row or column at the same position. Accent with lavenderDream, column 1, gives 0x8B72D0 for
    // light and 0xA890E8 for dark.
    const Values &v = kTable[std::size_t(color)][std::size_t(palette)];
    return {opaque(v.light), opaque(v.dark)};
}

// An explicit choice wins in either appearance; only without one does the palette follow light or
// dark.
ThemePalette ThemeColors::effectivePalette(std::optional<ThemePalette> chosen, AppearanceMode appearance)
{
    if (chosen)
        return *chosen;
    return appearance == AppearanceMode::dark ? ThemePalette::lavenderDream : ThemePalette::peachCoral;
}

// The settings are read again at every change, so they must outlive this object. darkAppearance()
// runs during initialisation and needs m_settings and m_darkAppearance to be set up before
// m_targetDark.
ThemeColors::ThemeColors(const ASRSettings &settings, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_targetPalette(effectivePalette(settings.themePalette(), settings.appearance())),
      m_targetDark(darkAppearance())
{
    connect(&settings, &ASRSettings::themePaletteChanged, this, &ThemeColors::settingChanged);
    connect(&settings, &ASRSettings::appearanceChanged, this, &ThemeColors::settingChanged);
}

QColor ThemeColors::settledColor(ThemeColor color) const { return pair(color, m_targetPalette).resolved(m_targetDark); }

// Halfway through a blend of peachCoral green from light to dark, red lies between 0x5B (91) and
// 0x6C (108), at about 99.5.
QColor ThemeColors::color(ThemeColor color) const
{
    const QColor target = settledColor(color);
    if (!isBlending())
        return target;
    const QColor &from = m_blendFrom[std::size_t(color)];
    const float t = float(m_blend->currentValue().toDouble());
    const auto mixed = [t](float a, float b) { return a + (b - a) * t; };
    return QColor::fromRgbF(mixed(from.redF(), target.redF()), mixed(from.greenF(), target.greenF()),
                            mixed(from.blueF(), target.blueF()), mixed(from.alphaF(), target.alphaF()));
}

double ThemeColors::darkness() const
{
    const double target = m_targetDark ? 1.0 : 0.0;
    if (!isBlending())
        return target;
    return m_blendFromDarkness + (target - m_blendFromDarkness) * m_blend->currentValue().toDouble();
}

QColor ThemeColors::mix(const QColor &light, const QColor &dark, double darkness)
{
    // Clamped so that a value outside 0 to 1 yields one of the two end colours.
    const float t = float(std::clamp(darkness, 0.0, 1.0));
    const auto mixed = [t](float a, float b) { return a + (b - a) * t; };
    return QColor::fromRgbF(mixed(light.redF(), dark.redF()), mixed(light.greenF(), dark.greenF()),
                            mixed(light.blueF(), dark.blueF()), mixed(light.alphaF(), dark.alphaF()));
}

// The animation object does not exist until the first blend, hence the null test.
bool ThemeColors::isBlending() const { return m_blend && m_blend->state() == QAbstractAnimation::Running; }

// Leaves the duration for settingChanged() to pick up, so `change` must cause the setting's signal
// before it returns.
void ThemeColors::animateChange(const std::function<void()> &change, std::chrono::milliseconds duration)
{
    m_pendingBlend = duration;
    change();
    m_pendingBlend.reset();  // a choice that changed nothing leaves no blend waiting
}

void ThemeColors::settingChanged()
{
    const bool dark = darkAppearance();
    // A switch between light and dark takes its own fixed duration, even over one set by
    // animateChange(). Without either, the colours jump.
    const std::optional<std::chrono::milliseconds> blend =
        dark != m_targetDark ? std::optional(kAppearanceBlend) : m_pendingBlend;
    m_pendingBlend.reset();
    if (blend) {
        // Must run before the targets below change, as color() depends on them. In the middle of a
        // blend this records the mixed colour, so the new blend continues from what is on show.
        for (std::size_t i = 0; i < m_blendFrom.size(); ++i)
            m_blendFrom[i] = color(ThemeColor(i));
        m_blendFromDarkness = darkness();
    }
    m_targetPalette = effectivePalette(m_settings.themePalette(), m_settings.appearance());
    m_targetDark = dark;
    if (blend)
        startBlend(*blend);
    // Sent after the blend has started, so readers get its first colour and not a flash of the
    // target.
    emit colorsChanged();
}

void ThemeColors::startBlend(std::chrono::milliseconds duration)
{
    if (!m_blend) {
        m_blend = new QVariantAnimation(this);
        m_blend->setStartValue(0.0);
        m_blend->setEndValue(1.0);
        m_blend->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_blend, &QVariantAnimation::valueChanged, this, &ThemeColors::colorsChanged);
        // Once finished, isBlending() is false, and this last signal lets readers fetch the exact
        // target.
        connect(m_blend, &QVariantAnimation::finished, this, &ThemeColors::colorsChanged);
    }
    // The start is announced once, with the change itself.
    const QSignalBlocker quiet(m_blend);
    // start() does nothing on a running animation, so it has to be stopped to begin again from 0.
    m_blend->stop();
    m_blend->setDuration(int(duration.count()));
    m_blend->start();
}

// Both appearances of a colour straight from the settings, untouched by a running blend.
ThemeColorPair ThemeColors::pair(ThemeColor color) const
{
    return pair(color, effectivePalette(m_settings.themePalette(), m_settings.appearance()));
}

// A value given to setDarkAppearance() takes precedence over the appearance setting.
bool ThemeColors::darkAppearance() const
{
    return m_darkAppearance.value_or(m_settings.appearance() == AppearanceMode::dark);
}

// Starts no blend and leaves the palette alone, which follows the setting. The signal is sent only
// if the effective appearance changed: passing true while already dark stores the override
// silently.
void ThemeColors::setDarkAppearance(bool dark)
{
    const bool was = darkAppearance();
    m_darkAppearance = dark;
    m_targetDark = dark;
    if (was != dark)
        emit colorsChanged();
}

}  // namespace parlendo
