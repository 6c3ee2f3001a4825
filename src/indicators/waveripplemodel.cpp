/*
 * Computes the coloured wave bands from a decaying voice level. Each advance() smooths the level,
 * derives an energy from it, samples the waves along the width and rebuilds their closed paths and
 * colours, then emits frameChanged. Time is the tick count, so the motion depends on how often
 * advance() is called. stop() blanks the waves until the next advance().
 */
#include "indicators/waveripplemodel.h"

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {

constexpr std::array<WaveSpec, WaveRippleModel::kWaveCount> kWaves{{
    {1.2, 1.4, 0.0, 4.0, 36.0, 0.8},
    {1.9, 2.1, 1.4, 5.0, 42.0, 0.6},
    {1.5, 2.5, 2.8, 3.0, 30.0, 0.5},
    {2.5, 1.2, 4.2, 4.0, 26.0, 0.38},
}};

constexpr qreal kTension = 0.32;

// These are the colours from construction to the first advance(), which then replaces the hues and
// reads just the alpha from here.
const std::array<QColor, WaveRippleModel::kColourCount> &palette()
{
    static const std::array<QColor, WaveRippleModel::kColourCount> colours = [] {
        const qreal hsb[WaveRippleModel::kColourCount][3] = {
            {0, 0.75, 1},   {0.08, 0.8, 1},  {0.15, 0.8, 1}, {0.35, 0.7, 0.9},
            {0.55, 0.7, 1}, {0.75, 0.65, 1}, {0.9, 0.7, 1},
        };
        std::array<QColor, WaveRippleModel::kColourCount> result;
        for (int k = 0; k < WaveRippleModel::kColourCount; ++k)
            result.at(k) = QColor::fromHsvF(float(hsb[k][0]), float(hsb[k][1]), float(hsb[k][2]), 1);
        return result;
    }();
    return colours;
}

// Pins the waves to the baseline at both ends: 0 at k = 0, about 0.59 at 20 and 1 at 40. The 80
// must fit kSamples here and in advance(); beyond it the sine is negative and its power of 1.5 is
// not a number.
const std::array<qreal, WaveRippleModel::kSamples> &envelope()
{
    static const std::array<qreal, WaveRippleModel::kSamples> values = [] {
        std::array<qreal, WaveRippleModel::kSamples> result{};
        for (int k = 0; k < WaveRippleModel::kSamples; ++k)
            result.at(k) = std::pow(std::sin(M_PI * k / 80.0), 1.5);
        return result;
    }();
    return values;
}

// Wraps a hue into the range fromHsvF accepts: 1.25 becomes 0.25.
qreal fraction(qreal value) { return value - std::floor(value); }

}  // namespace

// Runs through the points with tangents parallel to the line between each point's neighbours; the
// ends stand in for their missing neighbours. The path must already be at the first point. For (0,
// 0), (10, 10), (20, 0) and tension 0.32, the first segment's controls are (3.2, 3.2) and (3.6,
// 10).
void appendSmoothCurve(QPainterPath &path, const QList<QPointF> &points, qreal tension)
{
    const qsizetype n = points.size();
    auto at = [&](qsizetype i) { return points.at(std::clamp<qsizetype>(i, 0, n - 1)); };
    for (qsizetype i = 0; i + 1 < n; ++i)
        path.cubicTo(at(i) + tension * (at(i + 1) - at(i - 1)), at(i + 1) - tension * (at(i + 2) - at(i)), at(i + 1));
}

// Neither list may be empty. The lower edge must run backwards, or the outline would cross itself.
QPainterPath closedWaveBand(const QList<QPointF> &upper, const QList<QPointF> &lowerBack, qreal tension)
{
    QPainterPath path(upper.first());
    appendSmoothCurve(path, upper, tension);
    path.lineTo(lowerBack.first());
    appendSmoothCurve(path, lowerBack, tension);
    path.closeSubpath();
    return path;
}

WaveRippleModel::WaveRippleModel(QSizeF size, QObject *parent) : QObject(parent), m_size(size)
{
    for (Wave &wave : m_waves)
        wave.colours = palette();
}

void WaveRippleModel::advance()
{
    // Rises by 35 % of the gap and falls by 10 %. From 0 with a target of 0.5 it reaches 0.175,
    // and the target then decays to 0.41, so a voice must keep delivering levels to hold the waves
    // up.
    m_smoothLevel += (m_targetLevel - m_smoothLevel) * (m_smoothLevel < m_targetLevel ? 0.35f : 0.1f);
    m_targetLevel *= 0.82f;
    ++m_tick;
    const qreal t = qreal(m_tick) / 60.0;
    // Full energy is reached at a smoothed level of 0.125. The floor sways between 0.05 and 0.15
    // and keeps the waves moving in silence.
    m_energy = std::max(std::min(8.0 * m_smoothLevel, 1.0), 0.1 + 0.05 * std::sin(1.2 * t));
    const qreal width = m_size.width();
    const qreal baseline = m_size.height() * (0.5 + 0.02 * std::sin(0.8 * t));
    const qreal hueDrift = 0.08 * t;

    for (int g = 0; g < kWaveCount; ++g) {
        const WaveSpec &spec = kWaves.at(g);
        const qreal breathing = 0.88 + 0.12 * std::sin(t * (0.3 + 0.1 * g) + spec.phaseOffset * 0.5);
        const qreal amplitude = (spec.baseAmplitude + spec.levelGain * m_energy) * breathing;
        QList<QPointF> upper;
        QList<QPointF> lower;
        for (int k = 0; k < kSamples; ++k) {
            const qreal u = k / 80.0;
            const qreal theta = M_PI * spec.cycles * u;
            const qreal s1 = std::sin(spec.phaseOffset + t * spec.speed + 2 * theta);
            const qreal s2 = std::sin(1.5 * spec.phaseOffset + 1.4 * t * spec.speed + 3.8 * theta + 0.4);
            const qreal s3 = std::sin(0.7 * spec.phaseOffset + 0.8 * t * spec.speed + 6.2 * theta + 1.1);
            const qreal d = (s1 + 0.4 * s2 + 0.15 * s3) * amplitude * envelope().at(k);
            upper.append(QPointF(width * u, baseline + d));
            // Prepending yields the right-to-left order closedWaveBand needs. The lower edge
            // mirrors a fifth of the swing: d = 10 puts the edges 10 above and 2 below the
            // baseline.
            lower.prepend(QPointF(width * u, baseline - 0.2 * d));
        }
        Wave &wave = m_waves.at(g);
        wave.path = closedWaveBand(upper, lower, kTension);
        // Set on each tick, which also brings back waves blanked by stop().
        wave.opacity = spec.alpha;
        for (int k = 0; k < kColourCount; ++k) {
            // The hues go round once in 12.5 seconds of tick time, with neighbouring waves 0.15
            // apart.
            const qreal hue = fraction(hueDrift + 0.15 * g + qreal(k) / kColourCount);
            wave.colours.at(k) = QColor::fromHsvF(float(hue), 0.75f, 1.0f, palette().at(k).alphaF());
        }
    }
    emit frameChanged();
}

// The smoothed level and the paths stay; zero opacity makes the item skip them, and the signal
// announces the change.
void WaveRippleModel::stop()
{
    m_targetLevel = 0;
    for (Wave &wave : m_waves)
        wave.opacity = 0;
    emit frameChanged();
}

}  // namespace parlendo
