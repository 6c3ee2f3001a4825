/*
 * Computes the pill's shape, colours, glow and waves from times the caller passes in; it keeps no
 * timer of its own. expand(), collapse(), revealWaves() and setPhase() record a start time, and
 * animate() works out from it what is on screen at a given moment, so late or skipped frames do
 * not slow a motion. advance() is the per-frame step: it smooths the level, counts a tick and
 * rebuilds the waves while the pill is shown, then calls animate(). The waves run on ticks, the
 * transitions on seconds.
 */
#include "indicators/notchpillmodel.h"

#include "indicators/indicatorpaint.h"
#include "indicators/opacityfade.h"
#include "indicators/waveripplemodel.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {

constexpr std::array<WaveSpec, NotchPillModel::kWaveCount> kWaves{{
    {1.4, 1.6, 0.0, 1.0, 7.0, 0.5},
    {2.1, 2.0, 1.3, 1.2, 8.5, 0.4},
    {1.7, 2.4, 2.5, 0.8, 6.0, 0.32},
    {2.7, 1.4, 3.9, 1.4, 5.0, 0.24},
}};

constexpr qreal kTension = 0.35;
constexpr qreal kDotSize = 16;
constexpr double kRevealSeconds = 0.35;
constexpr double kColourSeconds = 0.5;

// t is not limited to 0…1: a spring that overshoots carries the shape past its target.
NotchPillModel::Shape interpolate(const NotchPillModel::Shape &from, const NotchPillModel::Shape &to, qreal t)
{
    auto lerp = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return {QRectF(lerp(from.rect.x(), to.rect.x()), lerp(from.rect.y(), to.rect.y()),
                   lerp(from.rect.width(), to.rect.width()), lerp(from.rect.height(), to.rect.height())),
            lerp(from.radius, to.radius)};
}

// Progress of an animation of `seconds` started at `start`, on `curve`; 1 once it has ended.
qreal progress(double now, double start, double seconds, const QEasingCurve &curve)
{
    const double linear = std::clamp((now - start) / seconds, 0.0, 1.0);
    return linear >= 1 ? 1 : curve.valueForProgress(linear);
}

}  // namespace

QPainterPath NotchPillModel::Shape::path() const
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor NotchPillModel::accentColor(FloatingIndicatorPhase phase)
{
    auto rgb = [](float r, float g, float b) { return QColor::fromRgbF(r, g, b); };
    switch (phase) {
    case FloatingIndicatorPhase::idle:
        return rgb(0.25f, 0.38f, 0.68f);
    case FloatingIndicatorPhase::recording:
        return rgb(0, 0.72f, 1);
    case FloatingIndicatorPhase::transcribing:
        return rgb(1, 0.6f, 0);
    case FloatingIndicatorPhase::optimizing:
        return rgb(0.6f, 0.28f, 1);
    case FloatingIndicatorPhase::committing:
        return rgb(0.1f, 0.82f, 0.44f);
    case FloatingIndicatorPhase::copied:
        return rgb(1, 0.5f, 0.1f);
    case FloatingIndicatorPhase::error:
        return rgb(1, 0.18f, 0.18f);
    }
    return rgb(0, 0.72f, 1);
}

const std::array<qreal, NotchPillModel::kSamples> &NotchPillModel::envelope()
{
    static const std::array<qreal, kSamples> values = [] {
        std::array<qreal, kSamples> result{};
        // A bell over the samples: 1 at k = 14 and about 0.04 at k = 0, so the waves taper towards
        // the ends of the pill.
        for (int k = 0; k < kSamples; ++k)
            result.at(k) = std::exp(-std::pow((k / 28.0 - 0.5) * 3.6, 2));
        return result;
    }();
    return values;
}

DampedSpring NotchPillModel::expandSpring()
{
    DampedSpring spring;
    spring.stiffness = 160;
    spring.damping = 16;
    spring.mass = 1;
    spring.initialVelocity = 0.5;
    return spring;
}

qreal NotchPillModel::waveAmplitude(int wave, qreal level, qreal t)
{
    const WaveSpec &spec = kWaves.at(wave);
    // A slow swell between 0.7 and 1, at a different rate for each wave so that they do not rise
    // together.
    const qreal breathing = 0.85 + 0.15 * std::sin(t * (0.2 + 0.1 * wave) + spec.phaseOffset * 0.5);
    const qreal largest = kPillSize.height() / 2 - 3;
    return std::min((spec.baseAmplitude + spec.levelGain * level * 8) * breathing, largest);
}

NotchPillModel::NotchPillModel(QSizeF viewSize, QObject *parent)
    : QObject(parent),
      m_viewSize(viewSize),
      m_shape(dotShape()),
      m_accent(accentColor(m_phase)),
      m_colourFrom(m_accent),
      m_borderColor(withAlpha(m_accent, 0.65)),
      m_glowColor(m_accent)
{
    m_glowRadius = 3;
    m_glowOpacity = 0;
}

NotchPillModel::Shape NotchPillModel::pillShape() const
{
    const qreal w = kPillSize.width();
    const qreal h = kPillSize.height();
    // One unit is taken off above and below, and the radius is half the remaining height, which
    // keeps the ends fully round.
    return {QRectF(m_viewSize.width() / 2 - w / 2, m_viewSize.height() / 2 - (h / 2 - 1), w, h - 2), h / 2 - 1};
}

NotchPillModel::Shape NotchPillModel::dotShape() const
{
    return {QRectF(m_viewSize.width() / 2 - kDotSize / 2, m_viewSize.height() / 2 - kDotSize / 2, kDotSize, kDotSize),
            kDotSize / 2};
}

void NotchPillModel::expand(double now)
{
    if (m_shown)
        return;
    m_shown = true;
    m_motion = Motion::expanding;
    m_motionStart = now;
    m_revealStart.reset();
    m_wavesOpacity = 0;
    animate(now);
}

bool NotchPillModel::collapse(double now)
{
    // The pill has collapsed already or never grew; false tells the caller that there is no
    // animation to wait for.
    if (!m_shown)
        return false;
    m_shown = false;
    animate(now);  // the start is what is on screen, also in the middle of the spring
    m_collapseFrom = m_shape;
    m_motion = Motion::collapsing;
    m_motionStart = now;
    // Also keeps later frames of the collapse from bringing the waves back.
    m_revealStart.reset();
    m_wavesOpacity = 0;
    emit frameChanged();
    return true;
}

void NotchPillModel::revealWaves(double now)
{
    if (!m_shown)
        return;
    m_revealStart = now;
    animate(now);
}

void NotchPillModel::setPhase(FloatingIndicatorPhase phase, double now)
{
    if (phase == m_phase)
        return;
    // Brings m_glowColor up to date first, so that a phase change in the middle of a fade starts
    // from the colour then shown and does not jump.
    animate(now);
    m_colourFrom = m_glowColor;
    m_phase = phase;
    m_accent = accentColor(phase);
    m_colourStart = now;
    emit frameChanged();
}

QSizeF NotchPillModel::levelScale() const { return QSizeF(1 + 0.04 * m_smoothLevel, 1 + 0.06 * m_smoothLevel); }

NotchPillModel::Shape NotchPillModel::scaled(const Shape &shape) const
{
    const QSizeF scale = levelScale();
    const QPointF c(m_viewSize.width() / 2, m_viewSize.height() / 2);
    const QRectF &r = shape.rect;
    // Positions scale about the view's centre. At level 1 a 100 × 20 shape becomes 104 × 21.2, and
    // its radius grows by the smaller factor, 1.04, to stay within half the height.
    return {QRectF(c.x() + (r.x() - c.x()) * scale.width(), c.y() + (r.y() - c.y()) * scale.height(),
                   r.width() * scale.width(), r.height() * scale.height()),
            shape.radius * std::min(scale.width(), scale.height())};
}

NotchPillModel::Shape NotchPillModel::scaledShape() const { return scaled(m_shape); }

NotchPillModel::Shape NotchPillModel::scaledPill() const { return scaled(pillShape()); }

void NotchPillModel::animate(double now)
{
    switch (m_motion) {
    case Motion::none:
        break;
    case Motion::expanding: {
        static const DampedSpring spring = expandSpring();
        static const double duration = spring.settlingTime();
        const double t = now - m_motionStart;
        // The spring only settles towards 1, so the exact pill is set once the settling time is
        // over.
        m_shape = interpolate(dotShape(), pillShape(), t >= duration ? 1.0 : spring.value(t));
        if (t >= duration)
            m_motion = Motion::none;
        break;
    }
    case Motion::collapsing: {
        const qreal p = progress(now, m_motionStart, kCollapseSeconds, easeIn());
        m_shape = interpolate(m_collapseFrom, dotShape(), p);
        if (p >= 1)
            m_motion = Motion::none;
        break;
    }
    }
    if (m_revealStart)
        m_wavesOpacity = progress(now, *m_revealStart, kRevealSeconds, easeOut());
    const QColor shown = m_colourStart ? mixColours(m_colourFrom, m_accent,
                                                    progress(now, *m_colourStart, kColourSeconds, easeInEaseOut()))
                                       : m_accent;
    m_glowColor = shown;
    m_borderColor = withAlpha(shown, 0.65);
    emit frameChanged();
}

void NotchPillModel::advance(double now)
{
    // Once the pill collapses, level, ticks and waves stand still; only the motion and the colour
    // fade go on.
    if (m_shown) {
        // Rises faster than it falls: towards a target of 1 from 0 the level goes 0.35, 0.58;
        // towards 0 from 1 it goes 0.88, 0.77.
        m_smoothLevel += (m_targetLevel - m_smoothLevel) * (m_smoothLevel < m_targetLevel ? 0.35f : 0.12f);
        ++m_tick;
        const qreal t = qreal(m_tick) / 60.0;
        rebuildWaves(t);
        const qreal level = m_smoothLevel;
        const qreal pulse = (std::sin(1.8 * t) + 1) / 2;
        // pulse runs from 0 to 1, so the radius spans 4 to 7 in silence and 16 to 19 at level 1.
        m_glowRadius = 12 * level + 3 * pulse + 4;
        m_glowOpacity = 0.5 * level + 0.2 * pulse + 0.2;
    }
    // Comes last, so that frameChanged goes out with waves, glow and shape all of the same frame.
    animate(now);
}

void NotchPillModel::rebuildWaves(qreal t)
{
    const qreal cy = m_viewSize.height() / 2;
    const qreal left = m_viewSize.width() / 2 - kPillSize.width() / 2;
    QList<QPointF> upper;
    QList<QPointF> lower;
    upper.reserve(kSamples);
    lower.reserve(kSamples);
    for (int g = 0; g < kWaveCount; ++g) {
        const WaveSpec &spec = kWaves.at(g);
        const qreal amplitude = waveAmplitude(g, m_smoothLevel, t);
        upper.clear();
        lower.clear();
        for (int k = 0; k < kSamples; ++k) {
            const qreal u = k / 28.0;
            const qreal x = left + kPillSize.width() * u;
            const qreal s1 = std::sin(spec.phaseOffset + t * spec.speed + 2 * M_PI * spec.cycles * u);
            const qreal s2 = std::sin(spec.phaseOffset + 1.7 * t * spec.speed + 4.3 * M_PI * spec.cycles * u + 0.8);
            const qreal d = (s1 + 0.3 * s2) * amplitude * envelope().at(k);
            upper.append(QPointF(x, cy + d));
            // Prepended, so this edge runs right to left and continues from the end of the upper
            // one into a closed outline. It mirrors a fifth of the displacement: d = 10 puts the
            // edges 10 above and 2 below the centre.
            lower.prepend(QPointF(x, cy - 0.2 * d));
        }
        Wave &wave = m_waves.at(g);
        wave.path = closedWaveBand(upper, lower, kTension);
        // Takes the new accent at the first rebuild after a phase change; only glow and border
        // fade across.
        wave.color = withAlpha(m_accent, spec.alpha);
    }
}

}  // namespace parlendo
