/*
 * Computes the hero wave's motion and shape. feed() raises a target level; each timer frame moves
 * the smoothed level towards it, lets the target decay and advances the tick. The shape follows
 * from the smoothed level and the tick alone: energy() drives amplitude(), which scales points(),
 * which outline() joins into a closed path. These methods are const, so drawing a frame twice
 * gives the same picture.
 */
#include "dashboard/herowave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace parlendo {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kControlReach = 0.32;
constexpr double kMirrorFlattening = 0.2;

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

template <typename Points>
QPointF at(const Points &points, int index)
{
    return points[std::clamp(index, 0, int(std::size(points)) - 1)];
}

// A smooth curve through the points: one cubic per pair, its control points 0.32 of the
// neighbours' chord away, the indices clamped at the ends.
template <typename Points>
void appendSmoothCurve(QPainterPath &path, const Points &points)
{
    // The path must already stand at the first point. 81 points give 80 cubics; at either end the
    // clamped index makes the end point its own neighbour.
    for (int j = 0; j + 1 < int(std::size(points)); ++j) {
        const QPointF first = at(points, j) + kControlReach * (at(points, j + 1) - at(points, j - 1));
        const QPointF second = at(points, j + 1) - kControlReach * (at(points, j + 2) - at(points, j));
        path.cubicTo(first, second, at(points, j + 1));
    }
}

}  // namespace

const std::array<HeroWaveStyle, HeroWaveModel::kWaveCount> &HeroWaveModel::styles()
{
    // Values follow the field order of HeroWaveStyle. The first band has amplitude 3 plus up to 32
    // from the energy.
    static const std::array<HeroWaveStyle, kWaveCount> table{{
        {1.2, 1.4, 0.0, 3, 32, 0.7, white(1.0), white(0.6)},
        {1.9, 2.1, 1.4, 4, 38, 0.55, white(0.9), white(0.3)},
        {1.5, 2.5, 2.8, 3, 28, 0.45, white(0.8), white(0.2)},
        {2.5, 1.2, 4.2, 4, 24, 0.35, white(0.6), white(0.1)},
    }};
    return table;
}

const std::array<double, HeroWavePoints::kCount> &HeroWaveModel::envelope()
{
    static const std::array<double, HeroWavePoints::kCount> values = [] {
        std::array<double, HeroWavePoints::kCount> result{};
        for (int k = 0; k < HeroWavePoints::kCount; ++k)
            result[k] = std::pow(std::sin(kPi * k / 80.0), 1.5);
        return result;
    }();
    return values;
}

HeroWaveModel::HeroWaveModel(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kFrameIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HeroWaveModel::advanceFrame);
}

void HeroWaveModel::feed(float level)
{
    // The session hands on whatever the capture computed; a NaN would otherwise stick in the
    // smoothed level for good and the bands would vanish.
    const float safe = std::isfinite(level) ? level : 0.0f;
    // With a target of 0.5, a level of 0.1 leaves 0.45 and a level of 1 gives 0.8.
    m_targetLevel = std::min(0.8f, std::max(safe, 0.9f * m_targetLevel));
}

void HeroWaveModel::setActive(bool active)
{
    if (active) {
        // A repeated start must not reset the tick, or the motion would jump back to its
        // beginning.
        if (m_timer.isActive())
            return;
        m_tick = 0;
        m_timer.start();
        return;
    }
    m_timer.stop();
    m_targetLevel = 0;
    if (m_visible) {
        m_visible = false;
        emit visibilityChanged();
    }
}

void HeroWaveModel::advanceFrame()
{
    // Rises faster than it falls: from 0 towards 0.8 the first frame reaches 0.28, while a fall
    // covers a tenth of the gap.
    const float rate = m_smoothLevel < m_targetLevel ? 0.35f : 0.1f;
    m_smoothLevel += (m_targetLevel - m_smoothLevel) * rate;
    // Without new levels the target fades by itself, from 0.8 to 0.656 after one frame.
    m_targetLevel *= 0.82f;
    ++m_tick;
    if (!m_visible) {
        m_visible = true;
        emit visibilityChanged();
    }
    emit frameAdvanced();
}

double HeroWaveModel::energy() const
{
    const double level = std::min(double(m_smoothLevel) * 8.0, 1.0);
    // Swings between 0.04 and 0.12, so the bands keep moving in silence; a smoothed level above
    // 0.015 always outweighs it.
    const double idle = 0.08 + 0.04 * std::sin(1.2 * time());
    return std::max(level, idle);
}

double HeroWaveModel::amplitude(int wave) const
{
    const HeroWaveStyle &style = styles().at(wave);
    // The breath scales the amplitude between 0.76 and 1, at a different pace for each band.
    const double breath = std::sin(time() * (0.3 + 0.1 * wave) + 0.5 * style.phase);
    return (0.88 + 0.12 * breath) * (style.baseAmplitude + energy() * style.audioAmplitude);
}

double HeroWaveModel::baseline(double height) const { return (0.52 + 0.01 * std::sin(0.8 * time())) * height; }

double HeroWaveModel::gradientSway() const { return 0.2 * std::sin(0.5 * time()); }

HeroWavePoints HeroWaveModel::points(int wave, const QSizeF &size) const
{
    const HeroWaveStyle &style = styles().at(wave);
    const double a = amplitude(wave);
    const double s = time() * style.speed;
    const double base = baseline(size.height());
    const double p = style.phase;
    HeroWavePoints result;
    for (int k = 0; k < HeroWavePoints::kCount; ++k) {
        const double u = k / 80.0;
        const double x = size.width() * u;
        const double theta = style.frequency * u * kPi;
        // The three sines add up to at most 1.55, so the first band stays within 54.25 units of
        // its baseline, whatever the item's height.
        const double shape = std::sin(2 * theta + s + p) + 0.4 * std::sin(3.8 * theta + 1.4 * s + 1.5 * p + 0.4)
                             + 0.15 * std::sin(6.2 * theta + 0.8 * s + 0.7 * p + 1.1);
        const double d = a * envelope()[k] * shape;
        result.upper[k] = QPointF(x, base + d);
        // The mirror lies on the other side of the baseline: a d of 10 puts the wave 10 above and
        // the mirror 2 below.
        result.lower[k] = QPointF(x, base - kMirrorFlattening * d);
    }
    return result;
}

QPainterPath HeroWaveModel::outline(int wave, const QSizeF &size) const
{
    const HeroWavePoints p = points(wave, size);
    QPainterPath path(p.upper.front());
    appendSmoothCurve(path, p.upper);
    path.lineTo(p.lower.back());
    // Reversed so that the second curve starts where the line above ended and runs back to the
    // left.
    std::array<QPointF, HeroWavePoints::kCount> backwards;
    std::reverse_copy(p.lower.begin(), p.lower.end(), backwards.begin());
    appendSmoothCurve(path, backwards);
    path.closeSubpath();
    return path;
}

}  // namespace parlendo
