#pragma once

#include "settings/themecolors.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace parlendo {

// The level meter's bars: 4 high while inactive; while active a wave that moves along the bars
// (0.65 rad apart, 5.2 rad/s) scaled by the level (rms × 6.5, kept within 0.15…1.2), so between
// 4.3 and 23.2 high. `seconds` counts from 1 January 2001 UTC. Pure: the bars keep no state.
double barHeight(int index, double seconds, bool isActive, float rms);

// The left edges of the composer card's ruler ticks for a ruler `width` wide: every 12 from 18 up
// to 18 before the end; none when the ruler is 36 wide or narrower.
QList<double> tickRulerPositions(double width);

// The session's state as the page shows it, by the state's raw value.
struct SessionStateLook {
    ThemeColor color;
    const char *statusKey;  // none: the hold-the-key hint takes its place
    bool primaryStops;      // the primary button stops a session (else it starts one)
};
SessionStateLook sessionStateLook(const QString &stateText);
// "Armed", "Recording" and "Finalizing": a session is under way.
bool isSessionActive(const QString &stateText);

}  // namespace parlendo
