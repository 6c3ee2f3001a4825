/*
 * Computes from its arguments alone what the page's small widgets draw: bar heights, tick
 * positions and the look of a session state. Whether a session is active comes from the same
 * lookup as its look, so the two agree.
 */
#include "voiceinput/pagewidgets.h"

#include "settings/localization.h"

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {

constexpr double kInactiveBarHeight = 4;
constexpr double kTickStep = 12;
constexpr double kTickInset = 18;

}  // namespace

double barHeight(int index, double seconds, bool isActive, float rms)
{
    if (!isActive)
        return kInactiveBarHeight;
    const float scaled = rms * 6.5f;
    // NaN is caught first because clamp would pass it through. An rms of 0.1 gives a level of
    // 0.65, and at wave 0 a height of 4 + 9 × 0.65 = 9.85.
    const double level = std::isnan(scaled) ? 0.15 : std::clamp(double(scaled), 0.15, 1.2);
    const double wave = std::sin(0.65 * index + 5.2 * seconds);
    return kInactiveBarHeight + (2 + 14 * (wave + 1) / 2) * level;
}


QList<double> tickRulerPositions(double width)
{
    QList<double> positions;
    if (width - kTickInset <= kTickInset)
        return positions;
    // The end is excluded: a width of 60 gives 18 and 30, but not 42.
    for (double x = kTickInset; x < width - kTickInset; x += kTickStep)
        positions.append(x);
    return positions;
}

SessionStateLook sessionStateLook(const QString &stateText)
{
    if (stateText == QLatin1String("Recording"))
        return {ThemeColor::green, textKey("voice_input.listening"), true};
    if (stateText == QLatin1String("Armed"))
        return {ThemeColor::warning, textKey("voice_input.listening"), true};
    if (stateText == QLatin1String("Finalizing"))
        return {ThemeColor::accentSoft, textKey("voice_input.processing"), true};
    if (stateText == QLatin1String("Committed"))
        return {ThemeColor::teal, nullptr, false};
    // Unknown states land here too, and count as inactive.
    return {ThemeColor::muted, nullptr, false};
}

bool isSessionActive(const QString &stateText) { return sessionStateLook(stateText).primaryStops; }

}  // namespace parlendo
