// The dashboard's pure parts: the heat map's geometry and fills, the hero wave's motion, the hero
// card's looks and the update button's label.
#include "dashboard/contributiongrid.h"
#include "dashboard/dashboardpage.h"
#include "dashboard/herowave.h"
#include "dashboard/updateoffer.h"
#include "settings/textcontrast.h"
#include "settings/themecolors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parlendo {
namespace {

TEST(ContributionGrid, AYearIsAlways53SundayColumnsWithTheDaysAfterTodayLeftOver)
{
    // 2025-06-01 is a Sunday; the table runs through each weekday of that week.
    for (int weekday = 0; weekday < 7; ++weekday) {
        const QDate today(2025, 6, 1 + weekday);
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        const QList<QList<QDate>> weeks = contributionWeeks(today, 365);
        // A year's window starts at today minus 364, which is 52 whole weeks back and so the same
        // weekday as today. Moving back to Sunday adds 0 to 6 days, so the grid starts between 370
        // and 364 days ago and fills 53 columns whatever the weekday.
        ASSERT_EQ(weeks.size(), 53);
        EXPECT_EQ(weeks.first().first().dayOfWeek(), Qt::Sunday);
        EXPECT_LE(weeks.first().first(), today.addDays(-364));
        EXPECT_GT(weeks.first().first(), today.addDays(-371));
        for (const QList<QDate> &week : weeks) {
            ASSERT_EQ(week.size(), 7);
            EXPECT_EQ(week.first().daysTo(week.last()), 6);
        }
        const QList<QDate> &last = weeks.last();
        EXPECT_TRUE(last.contains(today));
        const auto hidden = std::count_if(last.begin(), last.end(), [&](const QDate &d) { return d > today; });
        // On Wednesday 2025-06-04 weekday is 3, so Thursday to Saturday, 6 - 3 = 3 days, lie after
        // today.
        EXPECT_EQ(hidden, 6 - weekday);
    }
}

TEST(ContributionGrid, AMonthTooCloseToThePreviousLabelIsLabelledThreeColumnsOn)
{
    // Sundays from 2025-01-19: January at columns 0 and 1, February from column 2, March from 6.
    QList<QList<QDate>> weeks;
    for (int column = 0; column < 8; ++column) {
        QList<QDate> week;
        for (int day = 0; day < 7; ++day)
            week.append(QDate(2025, 1, 19).addDays(column * 7 + day));
        weeks.append(week);
    }
    const QList<MonthLabel> labels = contributionMonthLabels(weeks, AppSupportedLocale::en);
    // February begins at column 2, too near January's label at 0, so it is labelled at 3. March at
    // column 6 is then exactly three further on and keeps its own column.
    EXPECT_EQ(labels,
              (QList<MonthLabel>{{0, QStringLiteral("Jan")}, {3, QStringLiteral("Feb")}, {6, QStringLiteral("Mar")}}));
}

TEST(ContributionGrid, FillsByCount)
{
    const struct {
        qint64 count;
        ContributionFill fill;
        qreal opacity;
    } cases[] = {
        {0, ContributionFill::empty, 0.05}, {2, ContributionFill::low, 0.2},  {3, ContributionFill::medium, 0.4},
        {6, ContributionFill::medium, 0.4}, {7, ContributionFill::high, 0.7}, {14, ContributionFill::high, 0.7},
        {15, ContributionFill::full, 1.0},  {-1, ContributionFill::low, 0.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(contributionFill(c.count), c.fill);
        EXPECT_DOUBLE_EQ(contributionFillOpacity(c.fill), c.opacity);
    }
}

TEST(ContributionGrid, ColumnSpacingSharesTheRestAndMayGoNegative)
{
    // A single column has no gap to share the width between, so the result is a fixed 3.
    EXPECT_DOUBLE_EQ(contributionColumnSpacing(1, 500), 3);
    // The 52 gaps divide what is left after the fixed 34 + 530: here 208 / 52 = 4. In the next
    // case -52 / 52 = -1, which is not clamped to zero, so columns may overlap to fit.
    EXPECT_DOUBLE_EQ(contributionColumnSpacing(53, 34 + 530 + 52 * 4), 4);
    EXPECT_DOUBLE_EQ(contributionColumnSpacing(53, 34 + 530 - 52), -1);
}

// Fractional gaps put the columns 3 and 4 pixels apart by turns; every gap is the same whole width.
TEST(ContributionGrid, ColumnSpacingIsAWholePixelCount)
{
    for (const qreal width : {480.0, 517.5, 612.0, 650.3, 800.0}) {
        SCOPED_TRACE(width);
        const qreal spacing = contributionColumnSpacing(53, width);
        EXPECT_DOUBLE_EQ(spacing, std::floor(spacing));
        // Rounding must go down, not towards zero. At 480 the share is -84 / 52, about -1.6: a
        // spacing of -2 takes 460 and fits, while -1 would take 512 and overflow.
        EXPECT_LE(34 + 530 + 52 * spacing, width);
    }
}

TEST(ContributionGridModel, TodayMovesOnWhileTheCountsStayAsLoaded)
{
    ContributionGridModel grid;
    // Midweek, so that the next day falls in the same column and moving today on needs no new
    // week.
    const QDate today(2025, 6, 4);  // a Wednesday
    grid.load(today, {{today, 3}, {today.addDays(-1), 15}});
    ASSERT_EQ(grid.columnCount(), 53);
    const auto rowOf = [&](const QDate &date) {
        for (int row = 0; row < grid.rowCount(); ++row) {
            if (grid.index(row).data(ContributionGridModel::DateRole).toDate() == date)
                return grid.index(row);
        }
        // An invalid index gives empty data, which reads as false and would satisfy an
        // EXPECT_FALSE by itself; the EXPECT_TRUE checks on the same dates show that the rows
        // exist.
        return QModelIndex();
    };
    EXPECT_TRUE(rowOf(today).data(ContributionGridModel::IsTodayRole).toBool());
    EXPECT_TRUE(rowOf(today.addDays(1)).data(ContributionGridModel::IsFutureRole).toBool());
    EXPECT_EQ(rowOf(today.addDays(-1)).data(ContributionGridModel::FillRole).toInt(), int(ContributionFill::full));

    // Moves the date without another load(), so the flags must be worked out afresh while the
    // counts are kept.
    grid.setToday(today.addDays(1));
    EXPECT_FALSE(rowOf(today).data(ContributionGridModel::IsTodayRole).toBool());
    EXPECT_TRUE(rowOf(today.addDays(1)).data(ContributionGridModel::IsTodayRole).toBool());
    EXPECT_FALSE(rowOf(today.addDays(1)).data(ContributionGridModel::IsFutureRole).toBool());
    EXPECT_EQ(rowOf(today).data(ContributionGridModel::CountRole).toLongLong(), 3);
    EXPECT_EQ(grid.columnCount(), 53);
}

TEST(HeroWave, FeedingAndDecay)
{
    HeroWaveModel wave;
    wave.feed(0.5f);
    EXPECT_FLOAT_EQ(wave.targetLevel(), 0.5f);
    wave.advanceFrame();
    EXPECT_FLOAT_EQ(wave.smoothLevel(), 0.175f);  // 0.35 of the gap while below the target
    // The target decays in the same frame, but after the level has used it: 0.35 * 0.5 is 0.175,
    // where a step towards 0.41 would give 0.1435.
    EXPECT_FLOAT_EQ(wave.targetLevel(), 0.41f);
    // The loop ends because the level climbs while the target falls, so they soon cross.
    while (wave.smoothLevel() < wave.targetLevel())
        wave.advanceFrame();
    // Both values are taken before the next frame, since its step uses the target as it stood
    // before that frame's decay.
    const float above = wave.smoothLevel();
    const float target = wave.targetLevel();
    wave.advanceFrame();
    EXPECT_FLOAT_EQ(wave.smoothLevel(), above + 0.1f * (target - above));  // 0.1 of the gap once above

    const struct {
        const char *name;
        float before;
        float level;
        float after;
    } cases[] = {
        {"above 0.8 stores 0.8", 0, 1.0f, 0.8f},
        {"below nine tenths keeps nine tenths", 0.5f, 0.1f, 0.45f},
        {"not a number counts as silence", 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.45f},
        {"infinity counts as silence", 0, std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeroWaveModel fresh;
        fresh.feed(c.before);
        fresh.feed(c.level);
        EXPECT_FLOAT_EQ(fresh.targetLevel(), c.after);
    }
}

TEST(HeroWave, NotANumberLevelDoesNotStopTheWave)
{
    HeroWaveModel wave;
    wave.setActive(true);
    wave.feed(0.3f);
    wave.feed(std::numeric_limits<float>::quiet_NaN());
    for (int frame = 0; frame < 30; ++frame)
        wave.advanceFrame();
    // Switching off and on keeps the smoothed level, so a NaN that had got into it would outlast
    // the restart; this makes sure none did.
    wave.setActive(false);
    wave.setActive(true);
    wave.advanceFrame();
    EXPECT_TRUE(std::isfinite(wave.smoothLevel()));
    const QRectF band = wave.outline(0, QSizeF(400, 100)).boundingRect();
    EXPECT_TRUE(std::isfinite(band.height()));
    // A finite but flat band would also mean a stopped wave, hence the least height.
    EXPECT_GT(band.height(), 1);
}

TEST(HeroWave, SilentWaveZeroSwingsBetweenItsIdleBounds)
{
    HeroWaveModel wave;
    // Starting values far outside the range, so the first frame replaces both.
    double low = 1e9;
    double high = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        wave.advanceFrame();
        low = std::min(low, wave.amplitude(0));
        high = std::max(high, wave.amplitude(0));
    }
    // Nothing is fed, so the level stays 0 and the bounds come to 0.76 * 4.28, about 3.25, and 1.0
    // * 6.84. A swing above 2.0 therefore has to cover more than half of that span.
    EXPECT_GE(low, 0.76 * (3 + 0.04 * 32));
    EXPECT_LE(high, 1.0 * (3 + 0.12 * 32));
    EXPECT_GT(high - low, 2.0);  // it keeps moving
}

TEST(HeroWave, SwitchingOnTwiceKeepsTimeAndOffThenOnRestartsItKeepingTheLevel)
{
    HeroWaveModel wave;
    wave.setActive(true);
    EXPECT_TRUE(wave.isActive());
    // Being active does not make the wave visible by itself; here it shows after a level has been
    // fed and frames have run.
    EXPECT_FALSE(wave.isVisible());
    wave.feed(0.5f);
    for (int frame = 0; frame < 5; ++frame)
        wave.advanceFrame();
    EXPECT_TRUE(wave.isVisible());
    wave.setActive(true);
    // A repeated setActive(true) must not reset the clock, or the wave would jump each time the
    // same state is reported.
    EXPECT_EQ(wave.tick(), 5);

    const float smooth = wave.smoothLevel();
    wave.setActive(false);
    EXPECT_FALSE(wave.isActive());
    EXPECT_FALSE(wave.isVisible());
    // Switching off clears the target but not the smoothed level, so the next start carries on
    // from the old height instead of from zero.
    EXPECT_FLOAT_EQ(wave.targetLevel(), 0);
    wave.setActive(true);
    EXPECT_EQ(wave.tick(), 0);
    EXPECT_FLOAT_EQ(wave.smoothLevel(), smooth);
}

TEST(HeroWave, BandsArePinnedToTheBaselineAtBothEnds)
{
    HeroWaveModel wave;
    wave.feed(0.8f);
    for (int frame = 0; frame < 7; ++frame)
        wave.advanceFrame();
    const QSizeF size(600, 120);
    for (int n = 0; n < HeroWaveModel::kWaveCount; ++n) {
        SCOPED_TRACE(n);
        const HeroWavePoints points = wave.points(n, size);
        EXPECT_EQ(points.upper.front().y(), wave.baseline(size.height()));
        // The start must match exactly, as the envelope is exactly 0 there; the end is allowed a
        // rounding error.
        EXPECT_NEAR(points.upper.back().y(), wave.baseline(size.height()), 1e-6);
        EXPECT_EQ(points.upper.back().x(), 600);
        // A band lying flat on the baseline would pass the end checks too, so it must also have
        // some height.
        EXPECT_GT(wave.outline(n, size).boundingRect().height(), 10);
    }
    EXPECT_EQ(HeroWaveModel::envelope()[0], 0);
    EXPECT_EQ(HeroWaveModel::envelope()[40], 1);
}

TEST(HeroLook, ByState)
{
    const struct {
        const char *state;
        const char *icon;
        const char *first;
        bool wave;
        bool glow;
        bool ring;
        qreal scale;
    } cases[] = {
        {"Recording", "waveform", "green", true, true, true, 1.005},
        {"Armed", "mic.fill", "warning", true, false, false, 1},
        {"Finalizing", "ellipsis.circle", "accent", false, false, false, 1},
        {"Committed", "checkmark.circle", "teal", false, false, false, 1},
        {"Idle", "mic.slash", "accent", false, false, false, 1},
        {"Cancelled", "mic.slash", "accent", false, false, false, 1},
        {"recording", "mic.slash", "accent", false, false, false, 1},
        {"", "mic.slash", "accent", false, false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        const HeroLook look = heroLook(QString::fromUtf8(c.state));
        EXPECT_EQ(look.icon, QLatin1String(c.icon));
        EXPECT_EQ(look.firstColor, QLatin1String(c.first));
        EXPECT_EQ(look.waveShown, c.wave);
        EXPECT_EQ(look.glowShown, c.glow);
        EXPECT_EQ(look.ringPulses, c.ring);
        EXPECT_DOUBLE_EQ(look.cardScale, c.scale);
    }
}

// The hero card's texts (the title, the state at 0.8, the chips at 0.85 on their white 0.15
// fill) read at 4.5:1 everywhere on the card, in each state, palette and appearance.
TEST(HeroCardContrast, TheTextReadsOnTheWholeCardInEveryStateAndPalette)
{
    // Turns the colour names in a HeroLook into theme colours. value() gives a default ThemeColor
    // for a name not listed, so a new name in heroLook() must be added here, or the test would
    // measure the wrong colour without saying so.
    const QMap<QString, ThemeColor> colors{{QStringLiteral("green"), ThemeColor::green},
                                           {QStringLiteral("warning"), ThemeColor::warning},
                                           {QStringLiteral("accent"), ThemeColor::accent},
                                           {QStringLiteral("accentLight"), ThemeColor::accentLight},
                                           {QStringLiteral("teal"), ThemeColor::teal}};
    const auto withAlpha = [](QColor c, qreal alpha) {
        c.setAlphaF(float(alpha));
        return c;
    };
    for (const ThemePalette palette : {ThemePalette::peachCoral, ThemePalette::lavenderDream, ThemePalette::sproutling}) {
        for (const bool dark : {false, true}) {
            // The window shows through the card's translucent second colour, so its shade affects
            // the contrast and differs between light and dark.
            const QColor window = dark ? QColor(0x1e, 0x1e, 0x20) : QColor(0xf5, 0xf5, 0xf7);
            for (const char *state : {"Idle", "Recording", "Armed", "Finalizing", "Committed"}) {
                SCOPED_TRACE(std::to_string(int(palette)) + (dark ? " dark " : " light ") + state);
                const HeroLook look = heroLook(QString::fromUtf8(state));
                const QColor first = ThemeColors::pair(colors.value(look.firstColor), palette).resolved(dark);
                const QColor second = ThemeColors::pair(colors.value(look.secondColor), palette).resolved(dark);
                // Samples of the card's background: the first colour under a white 0.25 highlight,
                // the first colour plain, and the second colour at its own opacity over the
                // window.
                const QList<QColor> card{composited(withAlpha(Qt::white, 0.25), first), first,
                                         composited(withAlpha(second, look.secondOpacity), window)};
                // One text colour has to serve all three samples, so it is chosen from the whole
                // list, with 0.8 as the faintest opacity the text is drawn at.
                const QColor text = textColorOn(card, 0.8);
                for (const QColor &under : card) {
                    const QColor chip = composited(withAlpha(Qt::white, 0.15), under);
                    EXPECT_GE(contrastRatio(text, under), 4.5);
                    // Translucent text is flattened onto its background first, because the ratio
                    // has to compare the colours as they are seen.
                    EXPECT_GE(contrastRatio(composited(withAlpha(text, 0.8), under), under), 4.5);
                    EXPECT_GE(contrastRatio(composited(withAlpha(text, 0.85), chip), chip), 4.5);
                }
            }
        }
    }
}

TEST(UpdateButton, LabelByPhaseAndPercentage)
{
    EXPECT_EQ(updateLabel(int(UpdatePhase::downloading)), UpdateLabel::progress);
    EXPECT_EQ(updateLabel(int(UpdatePhase::downloaded)), UpdateLabel::restart);
    for (UpdatePhase phase : {UpdatePhase::failed, UpdatePhase::idle, UpdatePhase::installing})
        EXPECT_EQ(updateLabel(int(phase)), UpdateLabel::version);

    const struct {
        double progress;
        int percent;
    } cases[] = {{0.426, 42}, {0.999, 99}, {std::nan(""), 0}, {1.5, 100}, {-0.2, 0}, {1.0, 100}};
    // The percentage is cut, not rounded, so 0.999 shows 99 and 100 is kept for a finished
    // download. Values outside 0 to 1 are clamped, and NaN, which has no defined conversion to an
    // integer, must come out as 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(updatePercent(c.progress), c.percent);
    }
}

}  // namespace
}  // namespace parlendo
