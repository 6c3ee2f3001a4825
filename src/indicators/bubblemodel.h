#pragma once

#include "settings/sharedmodels.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <array>

class QRandomGenerator;

namespace parlendo {

// One of the three-body picture's spheres: position relative to the picture's centre (y down) and
// velocity, in pixels per step.
struct CelestialBody {
    QPointF pos;
    QPointF vel;
    friend bool operator==(const CelestialBody &, const CelestialBody &) = default;
};

// What the spatial bubble and the three-body picture show: the phase, the raw level and the style,
// written by the router; a level smoothed and three bodies moved under a small gravity simulation
// by a 60 Hz step that runs whether anything shows or not; and the bubble's own springy size,
// which lives only while the bubble is the picture in place. Random jitter comes from an injected
// generator. GUI thread.
class BubbleModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kFrameInterval = 1.0 / 60.0;
    static constexpr QSizeF kBubbleCanvas{150, 150};
    static constexpr QSizeF kThreeBodyCanvas{240, 240};
    static constexpr int kBodyCount = 3;
    static constexpr int kOutlinePoints = 60;

    using Bodies = std::array<CelestialBody, kBodyCount>;

    // A body's fixed colour: base hue (drifting with time), saturation, brightness.
    struct BodyColour {
        qreal hue;
        qreal saturation;
        qreal brightness;
    };
    static const std::array<BodyColour, kBodyCount> &bodyColours();
    static Bodies initialBodies();

    // The pull of the other bodies on body i: attraction, and a short-range push apart. Pairs closer
    // than 10 count as 10 apart; bodies on the same spot do not push each other.
    static QPointF gravity(const Bodies &bodies, int i);
    // The pull back towards the centre: a weak spring, and a stronger one beyond 70.
    static QPointF confinement(QPointF pos);
    // Above 20 the speed loses a tenth, below 3 it gains one, one step at a time.
    static QPointF limitSpeed(QPointF vel);
    // The bubble's outline, closed, in canvas pixels (y down): a circle of a quarter of the canvas
    // times the scale, breathing by 2 and rippling with the level.
    static QPolygonF bubbleOutline(QSizeF canvas, qreal displayScale, float rms, double time);

    explicit BubbleModel(QObject *parent = nullptr);

    FloatingIndicatorPhase phase() const { return m_phase; }
    void setPhase(FloatingIndicatorPhase phase) { m_phase = phase; }
    float rms() const { return m_rms; }
    void setRms(float rms) { m_rms = rms; }
    OverlayIndicatorStyle style() const { return m_style; }
    // Swaps the picture; leaving the bubble drops its springy state, the bodies carry on.
    void setStyle(OverlayIndicatorStyle style);
    bool showsThreeBody() const { return m_style == OverlayIndicatorStyle::threeBody; }

    const Bodies &bodies() const { return m_bodies; }
    qreal smoothRms() const { return m_smoothRms; }
    double time() const { return m_time; }
    // One step: simulated time grows by 0.016, the level is smoothed (a quarter of the gap up, 6 %
    // down) and, with the three-body picture, the bodies move in index order, each seeing where the
    // earlier ones went, jittered by two draws (x, then y) from [-1, 1].
    void step(QRandomGenerator &random);

    double bubbleTime() const { return m_bubbleTime; }
    qreal displayScale() const { return m_displayScale; }
    qreal bubbleVelocity() const { return m_bubbleVelocity; }
    // One step of the bubble's own timer at a moment in seconds since 1 January 2001: its size
    // springs towards 1 + 0.6 × rms, overshooting. Nothing while the three bodies show.
    void stepBubble(double referenceSeconds);

    // The bubble's colour: the theme's green while recording, teal while committing, else its accent.
    QColor bubbleColour() const;
    void setThemeColours(const QColor &green, const QColor &teal, const QColor &accent);
    qreal bodyRadius() const { return 11 + 10 * m_smoothRms; }

    // Tells the drawing to show the current state.
    void publishFrame() { emit frameChanged(); }

signals:
    void frameChanged();

private:
    FloatingIndicatorPhase m_phase = FloatingIndicatorPhase::idle;
    float m_rms = 0;
    OverlayIndicatorStyle m_style = OverlayIndicatorStyle::spatialBubble;
    Bodies m_bodies = initialBodies();
    qreal m_smoothRms = 0;
    double m_time = 0;
    double m_bubbleTime = 0;
    qreal m_displayScale = 1;
    qreal m_bubbleVelocity = 0;
    QColor m_green;
    QColor m_teal;
    QColor m_accent;
};

}  // namespace parlendo
