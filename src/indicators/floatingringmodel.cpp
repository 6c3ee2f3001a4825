/*
 * Holds the ring's animation state and computes every value the drawing reads. advance() moves one
 * frame on: it smooths the level, multiplies it by the phase's intensity into one energy value,
 * and derives blob paths, glow, orb and accent from that. setPhase() changes the intensity and
 * starts two transitions, one for colours and one for the pill, which advance() only counts
 * forward; the getters do the mixing when read. Time is counted in frames, so without calls to
 * advance() nothing moves or fades.
 */
#include "indicators/floatingringmodel.h"

#include "indicators/indicatorpaint.h"
#include "indicators/opacityfade.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {

constexpr qreal kTwoPi = 2 * M_PI;
constexpr qreal kStatusHeight = 24;
constexpr double kPaletteSeconds = 0.45;
constexpr double kPillSeconds = 0.3;

// Rounds to the nearest frame, so a quotient that lands just under a whole number does not lose
// one.
int framesFor(double seconds) { return int(std::lround(seconds / FloatingRingModel::kFrameInterval)); }

QColor rgba(qreal r, qreal g, qreal b, qreal a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

qreal randomAngle(QRandomGenerator &random)
{
    return random.generateDouble() * kTwoPi;  // [0, 2π)
}

}  // namespace

// A row's index also selects the blob's colour in the palette, its rotation and its control
// phases, so reordering rows reassigns colours. The negative entries are spin speeds: neighbouring
// blobs turn in opposite directions.
const std::array<BlobSpec, kBlobCount> kBlobSpecs{{
    {42, 2.2, 22, 0.006, 6, 0.055, 0.35, 0.0},
    {31, 2.0, 14, -0.015, 7, 0.085, 0.65, 1.1},
    {21, 2.0, 10, 0.023, 8, 0.11, 1.0, 2.1},
    {12, 2.4, 7, -0.031, 6, 0.13, 1.5, 3.2},
}};

RingPalette ringPalette(FloatingIndicatorPhase phase)
{
    switch (phase) {
    case FloatingIndicatorPhase::idle:
        return {{rgba(0.18, 0.28, 0.52, 0.12), rgba(0.2, 0.3, 0.6, 0.28), rgba(0.22, 0.34, 0.65, 0.42),
                 rgba(0.28, 0.4, 0.7, 0.55)},
                rgba(0.28, 0.4, 0.7, 0.75),
                rgba(0.25, 0.38, 0.68, 0.14),
                rgba(0.2, 0.32, 0.65, 1)};
    case FloatingIndicatorPhase::recording:
        return {{rgba(0, 0.72, 1, 0.18), rgba(0, 0.58, 1, 0.58), rgba(0.05, 0.84, 1, 0.8), rgba(0.5, 0.94, 1, 1)},
                rgba(0.35, 0.9, 1, 1),
                rgba(0.15, 0.8, 1, 0.22),
                rgba(0, 0.65, 1, 1)};
    case FloatingIndicatorPhase::transcribing:
        return {{rgba(1, 0.68, 0, 0.18), rgba(1, 0.52, 0.05, 0.58), rgba(1, 0.74, 0.1, 0.8), rgba(1, 0.9, 0.4, 1)},
                rgba(1, 0.84, 0.3, 1),
                rgba(1, 0.72, 0.1, 0.22),
                rgba(1, 0.6, 0, 1)};
    case FloatingIndicatorPhase::optimizing:
        return {
            {rgba(0.62, 0.32, 1, 0.18), rgba(0.52, 0.26, 0.94, 0.58), rgba(0.7, 0.46, 1, 0.8), rgba(0.84, 0.64, 1, 1)},
            rgba(0.74, 0.54, 1, 1),
            rgba(0.62, 0.42, 1, 0.22),
            rgba(0.55, 0.28, 1, 1)};
    case FloatingIndicatorPhase::committing:
        return {{rgba(0.1, 0.82, 0.44, 0.18), rgba(0.05, 0.72, 0.34, 0.58), rgba(0.15, 0.88, 0.5, 0.8),
                 rgba(0.48, 1, 0.68, 1)},
                rgba(0.28, 0.94, 0.54, 1),
                rgba(0.1, 0.84, 0.44, 0.22),
                rgba(0.05, 0.75, 0.35, 1)};
    case FloatingIndicatorPhase::copied:
        return {
            {rgba(1, 0.52, 0.1, 0.18), rgba(0.95, 0.38, 0.05, 0.58), rgba(1, 0.58, 0.15, 0.8), rgba(1, 0.74, 0.38, 1)},
            rgba(1, 0.64, 0.22, 1),
            rgba(1, 0.52, 0.1, 0.22),
            rgba(0.95, 0.4, 0.05, 1)};
    case FloatingIndicatorPhase::error:
        return {
            {rgba(1, 0.18, 0.18, 0.18), rgba(0.94, 0.14, 0.14, 0.58), rgba(1, 0.24, 0.24, 0.8), rgba(1, 0.54, 0.54, 1)},
            rgba(1, 0.38, 0.38, 1),
            rgba(1, 0.18, 0.18, 0.22),
            rgba(1, 0.15, 0.15, 1)};
    }
    // Reached only for a value outside the enumerators; the nested call returns from the idle
    // case, so it goes one level deep.
    return ringPalette(FloatingIndicatorPhase::idle);
}

qreal phaseIntensity(FloatingIndicatorPhase phase)
{
    switch (phase) {
    case FloatingIndicatorPhase::idle:
        return 0.18;
    case FloatingIndicatorPhase::recording:
        return 1.0;
    case FloatingIndicatorPhase::transcribing:
        return 0.56;
    case FloatingIndicatorPhase::optimizing:
        return 0.44;
    case FloatingIndicatorPhase::committing:
        return 0.72;
    case FloatingIndicatorPhase::copied:
        return 0.5;
    case FloatingIndicatorPhase::error:
        return 0.62;
    }
    return 0.18;
}

QPainterPath smoothClosedPath(const QList<QPointF> &points, qreal tension)
{
    QPainterPath path;
    const qsizetype n = points.size();
    if (n < 3)
        return path;
    // Wraps in both directions. The remainder of a negative number is negative in C++, so for n =
    // 6, k = -1 becomes -1 + 6 = 5, the last point.
    auto at = [&](qsizetype k) { return points.at(((k % n) + n) % n); };
    path.moveTo(points.first());
    for (qsizetype k = 0; k < n; ++k) {
        // Each control point lies along the line between the joint's two neighbours. The segment
        // ending at a point and the one leaving it use the same direction and distance there, so
        // the curve has no corner; a tension of 0 would give straight sides.
        const QPointF c1 = at(k) + tension * (at(k + 1) - at(k - 1));
        const QPointF c2 = at(k + 1) - tension * (at(k + 2) - at(k));
        path.cubicTo(c1, c2, at(k + 1));
    }
    path.closeSubpath();
    return path;
}

qreal FloatingRingModel::Transition::progress() const
{
    // A total of 0 means an immediate change and must not reach the division. Frames go on being
    // counted after the end, so larger values also stay at 1.
    if (total <= 0 || frames >= total)
        return 1;
    return easeInEaseOut().valueForProgress(qreal(frames) / total);
}

qreal FloatingRingModel::ringSize(std::optional<qreal> size, QSizeF viewSize)
{
    return std::max(size.value_or(std::min(viewSize.width(), viewSize.height())), kMinimumSize);
}

FloatingRingModel::FloatingRingModel(qreal size, QRandomGenerator &random, QObject *parent)
    : QObject(parent),
      m_size(size)
{
    // Rotations are drawn first, then the control phases blob by blob; changing this order changes
    // the ring a seeded generator produces.
    for (qreal &rotation : m_rotations)
        rotation = randomAngle(random);
    for (int i = 0; i < kBlobCount; ++i) {
        for (int j = 0; j < kBlobSpecs.at(i).pointCount; ++j)
            m_controlPhases.at(i).append(randomAngle(random));
    }
    layoutStill();
    applyPalette(false);
}

// The y axis points up, so the ring sits above the middle and leaves room for the pill, whose top
// edge is at 25 * scale.
QPointF FloatingRingModel::centre() const { return QPointF(m_size / 2, m_size / 2 + 22 * scale()); }

QRectF FloatingRingModel::pillRect() const
{
    const qreal s = scale();
    return QRectF(m_size / 2 - 31 * s, s, 62 * s, kStatusHeight * s);
}

// Gives the sizes that advance() yields at zero energy, apart from the orb's small pulse, so the
// ring can be drawn before its first frame.
void FloatingRingModel::layoutStill()
{
    const qreal s = scale();
    m_glowRadius = 10 * s;
    m_orbRadius = 5 * s;
    for (int i = 0; i < kBlobCount; ++i)
        m_blobs.at(i).lineWidth = s * kBlobSpecs.at(i).lineWidth;
}

void FloatingRingModel::setPhase(FloatingIndicatorPhase phase)
{
    if (phase == m_phase)
        return;
    // Set before applyPalette(), which takes its target colours from m_phase.
    m_phase = phase;
    m_intensity = phaseIntensity(phase);
    applyPalette(true);
    const std::optional<QString> word = label(phase);
    if (word)
        m_statusText = *word;  // idle keeps the old word while the pill fades out
    // Read before the target and counter are replaced, because pillOpacity() depends on both. A
    // pill at 0.5 on its way out thus climbs from 0.5 to 1 when a new word arrives, and going from
    // one word to another keeps it at 1.
    m_pillFrom = pillOpacity();
    m_pillTo = word ? 1 : 0;
    m_pillTransition = {0, framesFor(kPillSeconds)};
    emit frameChanged();
}

void FloatingRingModel::applyPalette(bool animated)
{
    // Start from what is on screen, so a change in mid-transition does not jump.
    RingPalette current;
    for (int i = 0; i < kBlobCount; ++i)
        current.blobColors.at(i) = blobColor(i);
    current.orbColor = orbColor();
    current.accentColor = accentColor();
    current.glowColor = shown(m_fromPalette.glowColor, m_palette.glowColor);
    // The colours on screen had to be collected first, since the getters read both palettes and
    // the counter. Without animation both palettes are the same and the total is 0, so the new
    // colours apply at once.
    m_fromPalette = animated ? current : ringPalette(m_phase);
    m_palette = ringPalette(m_phase);
    m_paletteTransition = {0, animated ? framesFor(kPaletteSeconds) : 0};
    if (const std::optional<QString> word = label(m_phase))
        m_statusText = *word;
}

QColor FloatingRingModel::shown(const QColor &from, const QColor &to) const
{
    return mixColours(from, to, m_paletteTransition.progress());
}

QColor FloatingRingModel::blobColor(int blob) const
{
    return shown(m_fromPalette.blobColors.at(blob), m_palette.blobColors.at(blob));
}

QColor FloatingRingModel::accentColor() const { return shown(m_fromPalette.accentColor, m_palette.accentColor); }

QColor FloatingRingModel::glowFill() const { return withAlpha(glowShadowColor(), 0.12); }

QColor FloatingRingModel::glowShadowColor() const { return shown(m_fromPalette.glowColor, m_palette.glowColor); }

QColor FloatingRingModel::orbColor() const { return shown(m_fromPalette.orbColor, m_palette.orbColor); }

qreal FloatingRingModel::pillOpacity() const
{
    // Blends by eased progress: halfway through the frames, a fade from 0 to 1 reads 0.5 because
    // the curve is symmetric.
    return m_pillFrom + (m_pillTo - m_pillFrom) * m_pillTransition.progress();
}

void FloatingRingModel::advance()
{
    ++m_tick;
    const qreal t = qreal(m_tick);
    const qreal s = scale();
    // Rises close 38 % of the gap per frame and falls 10 %: from 0 towards 1 the first frame gives
    // 0.38, from 1 towards 0 it gives 0.9.
    const qreal k = m_smoothLevel < m_targetLevel ? 0.38 : 0.1;
    m_smoothLevel += (m_targetLevel - m_smoothLevel) * k;
    const qreal e = m_intensity * m_smoothLevel;
    const QPointF c = centre();

    for (int i = 0; i < kBlobCount; ++i) {
        const BlobSpec &spec = kBlobSpecs.at(i);
        // Energy speeds the spin up, from the plain speed at 0 to 4.5 times that at 1. The angle
        // accumulates, so a changing level alters the speed without making the blob jump.
        m_rotations.at(i) += (1 + 3.5 * e) * spec.spinSpeed;
        const qreal g = std::sin(0.09 * t + spec.phaseOffset);
        const qreal radius = s * spec.baseRadius + (1.5 + 5 * e) * g + 6 * s * e * spec.levelGain;
        const qreal amplitude = spec.wobble * radius * (1 + 1.5 * e * spec.levelGain);
        QList<QPointF> points;
        for (int j = 0; j < spec.pointCount; ++j) {
            // The frequency grows with j, from 0.07 for the first point to 0.074 for the second,
            // so the points drift out of step and the outline keeps changing shape.
            const qreal w = std::sin((0.004 * j + 0.07) * t + m_controlPhases.at(i).at(j));
            const qreal r = radius + amplitude * w;
            // Equal spacing keeps the points in order around the centre, as the closed path joins
            // them in list order.
            const qreal theta = m_rotations.at(i) + kTwoPi * j / spec.pointCount;
            points.append(c + QPointF(r * std::cos(theta), r * std::sin(theta)));
        }
        Blob &blob = m_blobs.at(i);
        blob.path = smoothClosedPath(points, 0.28);
        blob.shadowRadius = 5 * e + s * spec.shadowRadius;
        blob.shadowOpacity = 0.25 + 0.55 * e;
        blob.lineWidth = s * spec.lineWidth * (1 + 0.25 * e);
        blob.opacity = std::min(0.55 + 0.45 * e, 1.0);
    }

    m_accentAngle += 0.008;
    m_accentOpacity = 0.35 + 0.3 * e;
    m_glowRadius = 10 * s * (1 + 2.2 * e);
    m_glowShadowRadius = s * (14 + 12 * e);
    // The cap is met exactly at energy 1, where 0.15 + 0.75 = 0.9.
    m_glowShadowOpacity = std::min(0.15 + 0.75 * e, 0.9);
    m_orbRadius = 5 * s * (1 + 0.08 * std::sin(0.14 * t) + 0.35 * e);
    m_orbShadowRadius = s * (8 + 8 * e);
    m_orbShadowOpacity = std::min(0.55 + 0.45 * e, 1.0);

    // Both counters move before the signal, so a redraw sees colours and pill opacity from the
    // same frame as the new shapes.
    ++m_paletteTransition.frames;
    ++m_pillTransition.frames;
    emit frameChanged();
}

}  // namespace parlendo
