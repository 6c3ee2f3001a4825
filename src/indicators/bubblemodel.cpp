/*
 * Advances two pictures from one level: a springy blob outline and three bodies moving under
 * mutual gravity. step() smooths the level and, in the three-body style alone, moves the bodies;
 * stepBubble() moves the blob's size in the other style. The static functions hold the force,
 * speed and outline arithmetic and touch no member state. Neither step emits frameChanged, so
 * publishFrame() has to follow before a new state is drawn, while setStyle() emits by itself.
 */
#include "indicators/bubblemodel.h"

#include "settings/themecolors.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace parlendo {

namespace {

qreal length(QPointF v) { return std::hypot(v.x(), v.y()); }

// Uniform in [-1, 1], both ends included.
qreal jitter(QRandomGenerator &random)
{
    return double(random.generate()) / double(std::numeric_limits<quint32>::max()) * 2 - 1;
}

}  // namespace

const std::array<BubbleModel::BodyColour, BubbleModel::kBodyCount> &BubbleModel::bodyColours()
{
    static const std::array<BodyColour, kBodyCount> colours{{
        {0.06, 0.55, 0.95},
        {0.12, 0.50, 0.96},
        {0.96, 0.45, 0.94},
    }};
    return colours;
}

BubbleModel::Bodies BubbleModel::initialBodies()
{
    return {{
        {QPointF(-40, 0), QPointF(0, 3)},
        {QPointF(40, 15), QPointF(-2, -2)},
        {QPointF(0, -40), QPointF(2, -1)},
    }};
}

QPointF BubbleModel::gravity(const Bodies &bodies, int i)
{
    QPointF a(0, 0);
    for (int j = 0; j < kBodyCount; ++j) {
        if (j == i)
            continue;
        const QPointF d = bodies.at(j).pos - bodies.at(i).pos;
        // The floor of 100 makes r at least 10, so the divisions never meet zero. At distance 20
        // the pull is 180 / 400 = 0.45 and the push 15000 / 8000 = 1.875, so the pair is driven
        // apart at 1.425.
        const qreal s = std::max(QPointF::dotProduct(d, d), 100.0);
        const qreal r = std::sqrt(s);
        const QPointF u = d / r;
        a += u * 180 / s;
        if (r < 40)
            a -= u * 15000 / (s * r);
    }
    return a;
}

QPointF BubbleModel::confinement(QPointF pos)
{
    QPointF a = -0.06 * pos;
    const qreal r = length(pos);
    // At r = 100 the spring gives 6 and this adds 30 * 0.3 = 9, both inward. The bound also keeps
    // a zero r out of the division.
    if (r > 70)
        a -= (r - 70) * 0.3 * pos / r;
    return a;
}

QPointF BubbleModel::limitSpeed(QPointF vel)
{
    const qreal speed = length(vel);
    if (speed > 20)
        return vel * 0.9;
    if (speed < 3)
        return vel * 1.1;
    return vel;
}

QPolygonF BubbleModel::bubbleOutline(QSizeF canvas, qreal displayScale, float rms, double time)
{
    const qreal cx = canvas.width() / 2;
    const qreal cy = canvas.height() / 2;
    const qreal r = std::min(canvas.width(), canvas.height()) * 0.25 * displayScale;
    const qreal level = rms * 35 * displayScale;
    QPolygonF outline;
    outline.reserve(kOutlinePoints + 1);
    for (int k = 0; k < kOutlinePoints; ++k) {
        const qreal theta = k * 2 * M_PI / kOutlinePoints;
        // The three weights add up to 1, so the ripple stays within level either way. Whole
        // multiples of theta make the curve meet itself after a full turn.
        const qreal rho = r + 2 * std::sin(2 * time)
                          + level
                                * (0.5 * std::sin(3 * theta + 4 * time) + 0.3 * std::cos(5 * theta - 3 * time)
                                   + 0.2 * std::sin(2 * theta + 5 * time));
        outline.append(QPointF(cx + rho * std::cos(theta), cy + rho * std::sin(theta)));
    }
    outline.append(outline.first());
    return outline;
}

BubbleModel::BubbleModel(QObject *parent) : QObject(parent)
{
    const ThemePalette palette = ThemeColors::effectivePalette(std::nullopt, AppearanceMode::dark);
    setThemeColours(ThemeColors::pair(ThemeColor::green, palette).dark,
                    ThemeColors::pair(ThemeColor::teal, palette).dark,
                    ThemeColors::pair(ThemeColor::accent, palette).dark);
}

void BubbleModel::setStyle(OverlayIndicatorStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    if (showsThreeBody()) {
        // The bubble leaves the picture; when it comes back it starts afresh.
        m_bubbleTime = 0;
        m_displayScale = 1;
        m_bubbleVelocity = 0;
    }
    emit frameChanged();
}

void BubbleModel::step(QRandomGenerator &random)
{
    m_time += 0.016;
    // From 0 towards 1 the first step reaches 0.25; from 1 towards 0 it only falls to 0.94, so
    // peaks show quickly and fade slowly.
    const qreal k = m_smoothRms < m_rms ? 0.25 : 0.06;
    m_smoothRms += k * (m_rms - m_smoothRms);
    if (!showsThreeBody())
        return;
    const qreal amplitude = 0.12 + 12 * m_smoothRms;
    for (int i = 0; i < kBodyCount; ++i) {
        CelestialBody &body = m_bodies.at(i);
        const QPointF a = gravity(m_bodies, i) + confinement(body.pos);
        // Separate statements fix the draw order; as two constructor arguments the calls could run
        // in either order, and a seeded run could differ.
        const qreal x = jitter(random);
        const qreal y = jitter(random);
        body.vel = limitSpeed(body.vel + (a + amplitude * QPointF(x, y)) * 0.5);
        // Uses the velocity just updated, so the order of these two lines affects the orbits.
        body.pos += body.vel * 0.5;
    }
}

void BubbleModel::stepBubble(double referenceSeconds)
{
    if (showsThreeBody())
        return;
    m_bubbleTime = referenceSeconds;
    const qreal target = 1 + 0.6 * m_rms;
    // From rest at size 1 with rms 1 the target is 1.6: the velocity becomes 0.6 * 0.35 * 0.75 =
    // 0.1575 and the size 1.1575.
    m_bubbleVelocity = (m_bubbleVelocity + (target - m_displayScale) * 0.35) * 0.75;
    m_displayScale += m_bubbleVelocity;
}

QColor BubbleModel::bubbleColour() const
{
    switch (m_phase) {
    case FloatingIndicatorPhase::recording:
        return m_green;
    case FloatingIndicatorPhase::committing:
        return m_teal;
    default:
        return m_accent;
    }
}

void BubbleModel::setThemeColours(const QColor &green, const QColor &teal, const QColor &accent)
{
    m_green = green;
    m_teal = teal;
    m_accent = accent;
}

}  // namespace parlendo
