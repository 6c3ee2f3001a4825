/*
 * Computes the glow as a coarse premultiplied image, one pixel per cell of kCell display pixels.
 * For each frame, render() takes the spring's visibility, the blended palette and the smoothed
 * level; a cell's distance from the rounded edge gives its alpha through Band, and Mesh gives its
 * colour. setAnimating(), setPhase() and deliverLevel() only change the state that the next
 * render() reads. Every `now` must come from one clock, since the spring and the palette blend are
 * measured from stored start times.
 */
#include "indicators/screenedgeglowmodel.h"

#include "indicators/indicatorpaint.h"
#include "indicators/opacityfade.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace parlendo {

namespace {

constexpr double kPaletteSeconds = 0.9;

struct Vec {
    double x;
    double y;
};

struct Rgb {
    float r;
    float g;
    float b;
};

// Flat at 0 and 1, so colours meet at a patch border without a crease.
double smoothStep(double a) { return a * a * (3 - 2 * a); }

double normalCdf(double x) { return 0.5 * std::erfc(-x / M_SQRT2); }

// The mesh of one frame: nine points in unit coordinates (y down), row by row from the top left,
// and their colours. Positions between the points follow the quadratic through each row and each
// column (a biquadratic polynomial, kept as its coefficients); colours blend smoothly within each
// of the four patches.
class Mesh {
public:
    Mesh(const std::array<Vec, 9> &points, const std::array<Rgb, 9> &colours) : m_colours(colours)
    {
        // The quadratic through nodes at 0, ½ and 1, as coefficients of 1, s and s² per node.
        constexpr double basis[3][3] = {{1, -3, 2}, {0, 4, -4}, {0, -1, 2}};
        // m counts the powers of s and goes with the columns, n the powers of t and goes with the
        // rows. At s = ½ the middle node weighs 4·½ − 4·¼ = 1 and the outer two 0, so the surface
        // passes through the given points.
        for (int m = 0; m < 3; ++m) {
            for (int n = 0; n < 3; ++n) {
                Vec k{0, 0};
                for (int row = 0; row < 3; ++row) {
                    for (int col = 0; col < 3; ++col) {
                        const double w = basis[col][m] * basis[row][n];
                        k.x += w * points.at(row * 3 + col).x;
                        k.y += w * points.at(row * 3 + col).y;
                    }
                }
                m_k[m][n] = k;
            }
        }
    }

    Vec at(double s, double t) const
    {
        Vec p{0, 0};
        double sm = 1;
        for (int m = 0; m < 3; ++m, sm *= s) {
            const Vec *k = m_k[m];
            p.x += sm * (k[0].x + t * (k[1].x + t * k[2].x));
            p.y += sm * (k[0].y + t * (k[1].y + t * k[2].y));
        }
        return p;
    }

    // The mesh parameters of a point. The mesh bends the unit square only gently, so stepping by
    // the remaining offset converges in a few steps.
    Vec parameters(Vec target) const
    {
        Vec st = target;
        for (int i = 0; i < 3; ++i) {
            const Vec p = at(st.x, st.y);
            // The clamp holds points outside the bent mesh on its border: with the top middle
            // point pulled down to y = 0.05, a target above it at y = 0 keeps t = 0 and takes the
            // edge's colour.
            st.x = std::clamp(st.x + target.x - p.x, 0.0, 1.0);
            st.y = std::clamp(st.y + target.y - p.y, 0.0, 1.0);
        }
        return st;
    }

    Rgb colour(Vec st) const
    {
        // A parameter of exactly ½ falls in the second patch with weight 0, which is the shared
        // point's colour, so both sides agree. At st.x = 0.75, col is 1 and the weight is
        // smoothStep(0.5) = 0.5.
        const int col = st.x < 0.5 ? 0 : 1;
        const int row = st.y < 0.5 ? 0 : 1;
        const float a = float(smoothStep(std::clamp(st.x * 2 - col, 0.0, 1.0)));
        const float b = float(smoothStep(std::clamp(st.y * 2 - row, 0.0, 1.0)));
        const Rgb &c00 = m_colours.at(row * 3 + col);
        const Rgb &c01 = m_colours.at(row * 3 + col + 1);
        const Rgb &c10 = m_colours.at((row + 1) * 3 + col);
        const Rgb &c11 = m_colours.at((row + 1) * 3 + col + 1);
        auto blend = [&](float x00, float x01, float x10, float x11) {
            return (1 - b) * ((1 - a) * x00 + a * x01) + b * ((1 - a) * x10 + a * x11);
        };
        return {blend(c00.r, c01.r, c10.r, c11.r), blend(c00.g, c01.g, c10.g, c11.g),
                blend(c00.b, c01.b, c10.b, c11.b)};
    }

private:
    Vec m_k[3][3];  // m_k[m][n]: the coefficient of s^m t^n
    std::array<Rgb, 9> m_colours;
};

// Only the centre and the middles of the top and bottom edges move; the corners and the side
// middles stay put, which keeps the mesh spread over the display.
Mesh meshFor(const ScreenEdgeGlowModel::Palette &p, double time, double level)
{
    const double t = time * (1.2 + 2.5 * level);  // the level speeds the swirl up, and moves it
    const double a = 0.08 + 0.18 * level;
    const std::array<Vec, 9> points{{{0, 0},
                                     {0.5 + 0.1 * std::sin(0.5 * t), 0.05 * level},
                                     {1, 0},
                                     {0, 0.5},
                                     {0.5 + a * std::cos(t), 0.5 + a * std::sin(0.8 * t)},
                                     {1, 0.5},
                                     {0, 1},
                                     {0.5 + 0.1 * std::cos(0.4 * t), 1 - 0.05 * level},
                                     {1, 1}}};
    const int order[9] = {0, 1, 2, 3, 4, 5, 0, 2, 4};
    std::array<Rgb, 9> colours;
    for (int i = 0; i < 9; ++i) {
        const QColor &c = p.at(order[i]);
        colours.at(i) = {c.redF(), c.greenF(), c.blueF()};
    }
    return Mesh(points, colours);
}

// Distance of a point inside the display from the rounded rectangle along its edges.
double edgeDistance(double x, double y, double width, double height)
{
    const double r = ScreenEdgeGlowModel::kCornerRadius;
    const double dx = std::min(x, width - x);
    const double dy = std::min(y, height - y);
    // In a corner the distance is measured to the arc: 0 on the curve, negative outside it. At the
    // very corner it is r − r·√2, about −0.41 r, which is still within Band's table.
    if (dx < r && dy < r)
        return r - std::hypot(r - dx, r - dy);
    return std::min(dx, dy);
}

// The stroke along the edges, softened: how much of it covers a point at distance d inside the
// edge, tabled per frame in half pixels.
class Band {
public:
    // A stroke from −halfWidth to halfWidth, blurred by a Gaussian, is a difference of two normal
    // distributions. At level 0 the half width is 10 and sigma 5, so the cover is about 0.95 on
    // the edge, 0.5 at 10 inside it and next to nothing at the reach of 25.
    explicit Band(double level)
    {
        const double halfWidth = (20 + 55 * level) / 2;
        const double sigma = (10 + 10 * level) / 2;
        m_reach = halfWidth + 3 * sigma;
        const int count = int(std::ceil((m_reach + kOutside) / kStep)) + 2;
        m_cover.resize(count);
        for (int i = 0; i < count; ++i) {
            const double d = i * kStep - kOutside;
            m_cover[i] = float(normalCdf((halfWidth - d) / sigma) - normalCdf((-halfWidth - d) / sigma));
        }
    }

    double reach() const { return m_reach; }
    float cover(double d) const
    {
        const double at = std::max(0.0, (d + kOutside) / kStep);
        // Good up to reach() only: beyond the table the index stops while the fraction goes on
        // growing, so callers must test the distance first.
        const int i = std::min(int(at), int(m_cover.size()) - 2);
        const float f = float(at - i);
        return m_cover[i] + (m_cover[i + 1] - m_cover[i]) * f;
    }

private:
    static constexpr double kStep = 0.5;
    static constexpr double kOutside = ScreenEdgeGlowModel::kCornerRadius;  // corners lie outside the curve
    double m_reach;
    std::vector<float> m_cover;
};

}  // namespace

// Surrounding punctuation is dropped, reading ends at the first character that is no hexadecimal
// digit, and no digits at all give black. Only the low 24 bits count: "#4A90E2" gives 74, 144,
// 226, and a byte in front of those six digits is ignored.
QColor ScreenEdgeGlowModel::colorFromHex(const QString &hex)
{
    qsizetype begin = 0;
    qsizetype end = hex.size();
    while (begin < end && !hex.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !hex.at(end - 1).isLetterOrNumber())
        --end;
    // A hexadecimal scan: an optional "0x", then digits; too many digits to hold give all ones.
    if (end - begin > 2 && hex.at(begin) == u'0' && hex.at(begin + 1).toLower() == u'x')
        begin += 2;
    quint64 value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = hex.at(i).toLower().unicode();
        const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (digit < 0)
            break;
        // Another digit would push bits out of the top; all ones then give white.
        if (value > (std::numeric_limits<quint64>::max() >> 4)) {
            value = std::numeric_limits<quint64>::max();
            break;
        }
        value = value * 16 + quint64(digit);
    }
    return QColor::fromRgbF(float((value >> 16) & 0xFF) / 255, float((value >> 8) & 0xFF) / 255,
                            float(value & 0xFF) / 255);
}

ScreenEdgeGlowModel::Palette ScreenEdgeGlowModel::palette(FloatingIndicatorPhase phase)
{
    auto make = [](std::array<const char *, 6> hex) {
        Palette result;
        for (size_t i = 0; i < hex.size(); ++i)
            result.at(i) = colorFromHex(QString::fromLatin1(hex.at(i)));
        return result;
    };
    switch (phase) {
    case FloatingIndicatorPhase::idle:
        return make({"4A90E2", "7B61FF", "B829FF", "4A90E2", "7B61FF", "4A90E2"});
    case FloatingIndicatorPhase::recording:
        return make({"4A90E2", "B829FF", "50E3C2", "FF6778", "F5F5F5", "7B61FF"});
    case FloatingIndicatorPhase::transcribing:
        return make({"FFB200", "FF6778", "F5B9EA", "FFE082", "FFB200", "FFFFFF"});
    case FloatingIndicatorPhase::optimizing:
        return make({"7B61FF", "4A90E2", "B829FF", "50E3C2", "7B61FF", "B829FF"});
    case FloatingIndicatorPhase::committing:
        return make({"30D158", "5AC8FA", "00F5FF", "34C759", "30D158", "FFFFFF"});
    case FloatingIndicatorPhase::copied:
        return make({"FFBA71", "FF6778", "BC82F3", "FF9966", "FFBA71", "FFFFFF"});
    case FloatingIndicatorPhase::error:
        return make({"FF3B30", "FF6778", "FF9500", "FF3B30", "FF6778", "FFFFFF"});
    }
    return palette(FloatingIndicatorPhase::recording);
}

float ScreenEdgeGlowModel::scaledLevel(float rms) { return std::max(0.0f, std::min(rms * 1.8f, 1.0f)); }

// Uses the same half width and sigma as Band, so the two must change together. It stops at two
// sigmas where Band goes to three: 20 at level 0 and 57.5 at level 1, before the allowance for the
// cell.
qreal ScreenEdgeGlowModel::bandDepth(qreal level)
{
    const double halfWidth = (20 + 55 * level) / 2;
    const double sigma = (10 + 10 * level) / 2;
    return halfWidth + 2 * sigma + kCell / 2;  // beyond, what is left shows as nothing
}

ScreenEdgeGlowModel::ScreenEdgeGlowModel(QObject *parent)
    : QObject(parent),
      m_visibility(DampedSpring::withResponse(0.7, 0.85)),
      m_paletteFrom(palette(m_phase))
{
    m_visibility.from = 0;
    m_visibility.to = 0;
}

void ScreenEdgeGlowModel::setAnimating(bool animating, double now)
{
    // Position and velocity are read from the old motion before any of its fields change, so a
    // reversal midway goes on from where the glow is, without a jump.
    const double elapsed = now - m_visibilityStart;
    const double value = m_visibility.value(elapsed);
    const double velocity = m_visibility.velocity(elapsed);
    m_animating = animating;
    m_visibility.from = value;
    m_visibility.to = animating ? 1 : 0;
    m_visibility.initialVelocity = velocity;
    m_visibilityStart = now;
}

bool ScreenEdgeGlowModel::setPhase(FloatingIndicatorPhase phase, double now)
{
    if (phase == m_phase)
        return false;
    // Must come before the assignments below: shownPalette() reads the old phase and start, so a
    // change during a blend sets out from the colours on screen.
    m_paletteFrom = shownPalette(now);
    m_phase = phase;
    m_paletteStart = now;
    return true;
}

void ScreenEdgeGlowModel::deliverLevel(float level)
{
    // Rises faster than it falls: a level of 1 takes 0 to 0.3 and then 0.51, while silence takes 1
    // to 0.85. The smoothing goes by deliveries, not by time.
    m_smoothedLevel += (level - m_smoothedLevel) * (m_smoothedLevel < level ? 0.3f : 0.15f);
    m_audioLevel = level;
}

qreal ScreenEdgeGlowModel::visibility(double now) const
{
    // The clamp keeps any overshoot of the spring out of the alpha.
    return std::clamp(m_visibility.value(now - m_visibilityStart), 0.0, 1.0);
}

ScreenEdgeGlowModel::Palette ScreenEdgeGlowModel::shownPalette(double now) const
{
    const Palette target = palette(m_phase);
    if (!m_paletteStart)
        return target;
    static const QEasingCurve curve = easeInEaseOut();
    const double linear = std::clamp((now - *m_paletteStart) / kPaletteSeconds, 0.0, 1.0);
    const qreal progress = curve.valueForProgress(linear);
    Palette shown;
    // The end is forced to exactly 1, so the blend lands on the target whatever the curve returns
    // there.
    for (size_t i = 0; i < shown.size(); ++i)
        shown.at(i) = mixColours(m_paletteFrom.at(i), target.at(i), linear >= 1 ? 1 : progress);
    return shown;
}

void ScreenEdgeGlowModel::render(QSize screen, double now, double referenceSeconds)
{
    const QSize cells((screen.width() + kCell - 1) / kCell, (screen.height() + kCell - 1) / kCell);
    if (m_field.size() != cells)
        m_field = QImage(cells, QImage::Format_ARGB32_Premultiplied);
    // Cells skipped below are not written, so the last frame's pixels must go first.
    m_field.fill(Qt::transparent);

    const double level = m_smoothedLevel;
    const double opacity = visibility(now);
    const Mesh mesh = meshFor(shownPalette(now), referenceSeconds, level);
    const Band band(level);
    const float brighten = float(1 + 0.8 + 0.2 * level);  // the upper mesh added onto the lower one
    const double width = screen.width();
    const double height = screen.height();
    for (int j = 0; j < cells.height(); ++j) {
        auto *line = reinterpret_cast<QRgb *>(m_field.scanLine(j));
        const double y = (j + 0.5) * kCell;
        for (int i = 0; i < cells.width(); ++i) {
            const double x = (i + 0.5) * kCell;
            const double d = edgeDistance(x, y, width, height);
            if (d > band.reach()) {
                // The loop's own increment then lands on the cell where the right-hand band
                // begins; the max keeps i from going back once it is there.
                i = std::max(i, int(width - band.reach()) / kCell - 1);  // skip the middle of the row
                continue;
            }
            const float alpha = band.cover(d) * float(opacity);
            // Less than half a step of 255, which would round to 0 anyway.
            if (alpha < 1.0f / 512)
                continue;
            const Rgb c = mesh.colour(mesh.parameters({x / width, y / height}));
            // Clipped before the alpha is applied, so no channel exceeds the alpha, as the
            // premultiplied format requires.
            auto channel = [&](float v) { return int(std::min(1.0f, v * brighten) * alpha * 255 + 0.5f); };
            line[i] = qRgba(channel(c.r), channel(c.g), channel(c.b), int(alpha * 255 + 0.5f));
        }
    }
    emit frameChanged();
}

}  // namespace parlendo
