/*
 * Follows a colour from the settings to what is drawn. The chosen palette, or else the appearance,
 * selects a pair of light and dark values, and the drawing appearance selects within that pair. A
 * change of appearance in the settings blends between the two, and the tests move that animation
 * by hand, so no event loop or waiting is needed. Signal counts show when bindings are told to
 * read again.
 */
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QSignalSpy>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace parlendo;

namespace {

class ThemeColorsTest : public testing::Test {
protected:
    // Declaration order matters: m_settings is built from the four objects above it, and m_colors
    // from m_settings.
    FakeDefaultsStore m_store;
    FakeLoginItem m_loginItem{LoginItem::Status::enabled};
    NoRecordingIndicators m_indicators;
    NoUsageCountsSync m_sync;
    ASRSettings m_settings{m_store, m_loginItem, m_indicators, m_sync};
    ThemeColors m_colors{m_settings};

    // Runs a change of appearance's blend to its end.
    void finishBlend()
    {
        // The animation is found as a QObject child of m_colors. When there is none, there is
        // nothing to finish.
        if (auto *blend = m_colors.findChild<QVariantAnimation *>())
            blend->setCurrentTime(blend->duration());
    }
};

// QColor::rgb() sets the top byte to 0xFF, so 0xFFD87858 is cut down to 0xD87858 for comparison
// with plain RGB numbers.
QRgb rgb(const QColor &c) { return c.rgb() & 0xFFFFFF; }

}  // namespace

TEST_F(ThemeColorsTest, ChosenPaletteResolvesByTheDrawingAppearance)
{
    m_settings.setThemePalette(ThemePalette::peachCoral);
    // Setting the drawing appearance directly shows in accent() at once, with no blend to finish.
    m_colors.setDarkAppearance(false);
    EXPECT_EQ(rgb(m_colors.accent()), 0xD87858u);
    m_colors.setDarkAppearance(true);
    EXPECT_EQ(rgb(m_colors.accent()), 0xF09878u);

    // A chosen palette wins over the appearance's own.
    m_settings.setThemePalette(ThemePalette::lavenderDream);
    // Without a chosen palette, light would select peachCoral, so this setting would show if it
    // overruled the choice.
    m_settings.setAppearance(AppearanceMode::light);
    EXPECT_EQ(m_colors.pair(ThemeColor::accent), ThemeColors::pair(ThemeColor::accent, ThemePalette::lavenderDream));
}

TEST_F(ThemeColorsTest, WithoutPaletteTheAppearanceChoosesOne)
{
    m_settings.setThemePalette(std::nullopt);
    m_settings.setAppearance(AppearanceMode::dark);
    // The pair changes at once, before the blend is finished, and both halves come from the other
    // palette: even the light value is now 0x8B72D0 and not 0xD87858.
    EXPECT_EQ(rgb(m_colors.pair(ThemeColor::accent).light), 0x8B72D0u);
    EXPECT_EQ(rgb(m_colors.pair(ThemeColor::accent).dark), 0xA890E8u);
    finishBlend();
    EXPECT_EQ(rgb(m_colors.accent()), 0xA890E8u);  // windows follow the dark setting

    m_settings.setAppearance(AppearanceMode::light);
    finishBlend();
    EXPECT_EQ(m_colors.pair(ThemeColor::accent), ThemeColors::pair(ThemeColor::accent, ThemePalette::peachCoral));
    EXPECT_EQ(rgb(m_colors.accent()), 0xD87858u);
}

TEST_F(ThemeColorsTest, ValuesAreExactOpaqueSrgbBytes)
{
    // The light accent 0xD87858 split into bytes: D8 is 216, 78 is 120 and 58 is 88.
    const QColor accent = ThemeColors::pair(ThemeColor::accent, ThemePalette::peachCoral).light;
    EXPECT_EQ(accent.spec(), QColor::Rgb);
    EXPECT_EQ(accent.red(), 216);
    EXPECT_EQ(accent.green(), 120);
    EXPECT_EQ(accent.blue(), 88);
    EXPECT_FLOAT_EQ(accent.redF(), 216 / 255.0f);
    EXPECT_EQ(accent.alpha(), 255);
}

TEST_F(ThemeColorsTest, ShadowIsBlackInEveryDarkAppearance)
{
    for (ThemePalette palette : kAllThemePalettes) {
        SCOPED_TRACE(rawValue(palette).toStdString());
        EXPECT_EQ(rgb(ThemeColors::pair(ThemeColor::shadow, palette).dark), 0u);
        // The light shadow must keep a tint. Alpha is masked out by rgb(), so only the colour
        // itself is compared here.
        EXPECT_NE(rgb(ThemeColors::pair(ThemeColor::shadow, palette).light), 0u);
    }
}

TEST_F(ThemeColorsTest, DestructiveDiffersFromFailureOnlyInLavender)
{
    for (ThemePalette palette : kAllThemePalettes) {
        SCOPED_TRACE(rawValue(palette).toStdString());
        const bool same =
            ThemeColors::pair(ThemeColor::destructive, palette) == ThemeColors::pair(ThemeColor::failure, palette);
        // Expects equality for every palette but lavenderDream, and a difference there.
        EXPECT_EQ(same, palette != ThemePalette::lavenderDream);
    }
    EXPECT_EQ(rgb(ThemeColors::pair(ThemeColor::destructive, ThemePalette::lavenderDream).light), 0xD06088u);
    EXPECT_EQ(rgb(ThemeColors::pair(ThemeColor::destructive, ThemePalette::lavenderDream).dark), 0xF088B0u);
}

TEST_F(ThemeColorsTest, BindingsAreToldWhenPaletteOrAppearanceChanges)
{
    QSignalSpy spy(&m_colors, &ThemeColors::colorsChanged);
    m_settings.setThemePalette(ThemePalette::peachCoral);
    m_settings.setAppearance(AppearanceMode::dark);
    // One signal for the palette and one for the appearance. The blend has not been stepped yet,
    // so it adds none.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(m_colors.darkAppearance());

    m_settings.setAppearance(AppearanceMode::dark);  // unchanged
    EXPECT_EQ(spy.count(), 2);

    m_colors.setDarkAppearance(false);  // a view drawn light from now on
    EXPECT_EQ(spy.count(), 3);
    // The settings still say dark, so this is a real change, while the view is already drawn light
    // and has to stay so.
    m_settings.setAppearance(AppearanceMode::light);
    EXPECT_FALSE(m_colors.darkAppearance());
    // Reads through the meta-object property, the way a QML binding does.
    EXPECT_EQ(m_colors.property("accent").value<QColor>(), m_colors.accent());
}

// A change of appearance, made anywhere, blends every colour and the darkness from what is shown
// to the new appearance: ease-in-out over a quarter of a second, stepped here through its own
// animation rather than waited for.
TEST_F(ThemeColorsTest, AChangeOfAppearanceBlendsEaseInOutOverAQuarterSecond)
{
    m_settings.setAppearance(AppearanceMode::light);
    const QColor light = m_colors.accent();
    EXPECT_EQ(m_colors.darkness(), 0.0);
    QSignalSpy told(&m_colors, &ThemeColors::colorsChanged);

    m_settings.setAppearance(AppearanceMode::dark);
    auto *blend = m_colors.findChild<QVariantAnimation *>();
    ASSERT_TRUE(blend);
    EXPECT_TRUE(m_colors.isBlending());
    EXPECT_EQ(blend->duration(), 250);
    EXPECT_EQ(blend->easingCurve().type(), QEasingCurve::InOutQuad);
    // Starting the blend tells the bindings once; further signals come with its steps.
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(m_colors.accent(), light) << "it starts from what is shown";
    EXPECT_EQ(m_colors.darkness(), 0.0);

    const QColor dark = m_colors.pair(ThemeColor::accent).dark;
    blend->setCurrentTime(125);  // half way in time is half way in value for an ease-in-out
    EXPECT_DOUBLE_EQ(m_colors.darkness(), 0.5);
    // The tolerance covers rounding, as QColor stores each channel as a 16-bit integer.
    EXPECT_NEAR(m_colors.accent().redF(), (light.redF() + dark.redF()) / 2, 1e-4);
    EXPECT_EQ(m_colors.property("accent").value<QColor>(), m_colors.accent());
    EXPECT_EQ(m_colors.settledColor(ThemeColor::accent), dark) << "what is drawn once takes where it ends";
    EXPECT_GT(told.count(), 1);
    blend->setCurrentTime(25);  // slow at the start
    // A linear blend would be at 0.1 after 25 of 250 ms. InOutQuad gives 2 * 0.1 * 0.1 = 0.02,
    // well under the limit of 0.05.
    EXPECT_LT(m_colors.darkness(), 0.1 / 2);

    // Turned back half way: from the colours shown then, to light.
    blend->setCurrentTime(125);
    const QColor halfway = m_colors.accent();
    // The way back starts at the halfway colour and not at full dark, so nothing jumps. The test
    // goes on with the same blend pointer, so it relies on the animation object being reused.
    m_settings.setAppearance(AppearanceMode::light);
    EXPECT_EQ(m_colors.accent(), halfway);
    EXPECT_DOUBLE_EQ(m_colors.darkness(), 0.5);
    blend->setCurrentTime(250);
    EXPECT_FALSE(m_colors.isBlending());
    EXPECT_EQ(m_colors.accent(), light);
    EXPECT_EQ(m_colors.darkness(), 0.0);

    // A palette chosen elsewhere switches at once.
    m_settings.setThemePalette(ThemePalette::lavenderDream);
    EXPECT_FALSE(m_colors.isBlending());
    // The appearance is light by now, so the new palette's light value must show without any step
    // of the animation.
    EXPECT_EQ(m_colors.accent(), m_colors.pair(ThemeColor::accent).light);
}

TEST_F(ThemeColorsTest, MixGoesFromTheLightToTheDarkValue)
{
    const QColor light(0xf5, 0xf5, 0xf7);
    const QColor dark(0x1e, 0x1e, 0x20, 0x80);
    EXPECT_EQ(ThemeColors::mix(light, dark, 0).rgba(), light.rgba());
    EXPECT_EQ(ThemeColors::mix(light, dark, 1).rgba(), dark.rgba());
    // Alpha is mixed like the other channels: 0x80 is about 0.502, so half way from opaque gives
    // about 0.751.
    EXPECT_NEAR(ThemeColors::mix(light, dark, 0.5).alphaF(), (1.0 + dark.alphaF()) / 2, 1e-4);
}
