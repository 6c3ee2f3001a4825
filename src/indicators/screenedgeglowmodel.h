#pragma once

#include "indicators/dampedspring.h"
#include "settings/sharedmodels.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>

#include <array>
#include <optional>

namespace parlendo {

// The screen-edge glow: a swirling band of colour along the display's edges that swells with the
// voice and takes a palette per phase. The picture is a 3 × 3 colour mesh whose middle points move
// with time and level, seen through a soft band along a rounded rectangle as large as the display.
// It is evaluated on a coarse grid (one cell per 8 × 8 pixels) that the drawing scales up with
// linear filtering, which also blurs it. Visibility springs in and out; palettes cross-fade over
// 0.9 s. Times are seconds on any monotonic clock; the mesh moves with `referenceSeconds`, seconds
// since 1 January 2001. GUI thread.
class ScreenEdgeGlowModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kCell = 8;
    static constexpr qreal kCornerRadius = 42;

    using Palette = std::array<QColor, 6>;

    // "#FF6778", " ff6778 " and "FF6778" alike: characters that are neither letters nor digits are
    // trimmed from both ends, the leading hexadecimal digits read; black when there are none.
    static QColor colorFromHex(const QString &hex);
    static Palette palette(FloatingIndicatorPhase phase);
    // The level as the glow takes it: the raw rms × 1.8, limited to 0…1 (0 for what is not a number).
    static float scaledLevel(float rms);
    // How far in from the display's edge the band shows at a level: the stroke's inner half, its
    // blur, and half a cell for the scaling.
    static qreal bandDepth(qreal level);

    ScreenEdgeGlowModel(QObject *parent = nullptr);

    bool isAnimating() const { return m_animating; }
    // Springs the glow in (true) or out, from wherever it is.
    void setAnimating(bool animating, double now);
    FloatingIndicatorPhase phase() const { return m_phase; }
    // Cross-fades to the phase's palette; false, with nothing changed, for the phase shown.
    bool setPhase(FloatingIndicatorPhase phase, double now);

    float audioLevel() const { return m_audioLevel; }
    float smoothedLevel() const { return m_smoothedLevel; }
    // One delivered level (already scaled): the smoothing moves 30 % of the gap up, 15 % down.
    void deliverLevel(float level);

    // The glow's opacity from its spring, 0…1.
    qreal visibility(double now) const;
    Palette shownPalette(double now) const;

    // Evaluates the picture for a display of `screen` pixels into field(), premultiplied ARGB, one
    // pixel per cell, the cell centres at (i + 0.5) × 8. Emits frameChanged.
    void render(QSize screen, double now, double referenceSeconds);
    const QImage &field() const { return m_field; }

signals:
    void frameChanged();

private:
    bool m_animating = false;
    DampedSpring m_visibility;
    double m_visibilityStart = 0;
    FloatingIndicatorPhase m_phase = FloatingIndicatorPhase::recording;
    Palette m_paletteFrom;
    std::optional<double> m_paletteStart;
    float m_audioLevel = 0;
    float m_smoothedLevel = 0;
    QImage m_field;
};

}  // namespace parlendo
