#pragma once

#include "indicators/dampedspring.h"
#include "settings/sharedmodels.h"

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QRectF>

#include <array>
#include <optional>

namespace parlendo {

// The notch pill's picture and motion. Shapes are in the view's "up" coordinates (origin bottom
// left, y upwards), centred in a view of the given size. The waves and the glow's pulse move one
// frame (1/60 s) at a time; the shape, the wave reveal and the border's colour are functions of
// time, given in seconds on any monotonic clock. GUI thread.
class NotchPillModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kFrameInterval = 1.0 / 60.0;
    static constexpr QSizeF kPillSize{240, 38};
    static constexpr int kWaveCount = 4;
    static constexpr int kSamples = 29;
    static constexpr double kWaveRevealDelay = 0.42;
    static constexpr double kCollapseSeconds = 0.22;

    // A rounded rectangle: the pill, the dot and everything between.
    struct Shape {
        QRectF rect;
        qreal radius = 0;
        QPainterPath path() const;
        friend bool operator==(const Shape &, const Shape &) = default;
    };

    struct Wave {
        QPainterPath path;  // closed: the upper edge, then the lower one back
        QColor color;       // fill and stroke
    };

    static QColor accentColor(FloatingIndicatorPhase phase);
    // The bell the waves are shaped by: 1 in the middle, about 0.039 at both ends.
    static const std::array<qreal, kSamples> &envelope();
    // The spring the pill grows by, from 0 (the dot) to 1 (the pill).
    static DampedSpring expandSpring();
    // Wave g's height at level L and time t: its base plus gain, breathing, never above the pill's room.
    static qreal waveAmplitude(int wave, qreal level, qreal t);

    explicit NotchPillModel(QSizeF viewSize, QObject *parent = nullptr);

    QSizeF viewSize() const { return m_viewSize; }
    Shape pillShape() const;
    Shape dotShape() const;

    bool isShown() const { return m_shown; }
    // From the dot to the pill on the spring; the waves stay hidden until revealWaves. Nothing
    // when shown already.
    void expand(double now);
    // From the shape on screen now to the dot in 0.22 s, the waves hidden at once. False, with
    // nothing changed, when not shown.
    bool collapse(double now);
    // The waves fade in over 0.35 s, if the pill is still shown.
    void revealWaves(double now);

    FloatingIndicatorPhase phase() const { return m_phase; }
    QColor accent() const { return m_accent; }
    // The border turns to the phase's colour over 0.5 s; the waves take it on the next frame. The
    // same phase again changes nothing.
    void setPhase(FloatingIndicatorPhase phase, double now);

    float targetLevel() const { return m_targetLevel; }
    void setTargetLevel(float level) { m_targetLevel = level; }
    float smoothLevel() const { return m_smoothLevel; }
    qint64 tick() const { return m_tick; }
    void resetTick() { m_tick = 0; }
    // The frames stop: the level target drops to silence.
    void stop() { m_targetLevel = 0; }

    // One frame at time `now`: while shown, smooths the level and rebuilds the waves and the glow;
    // always brings the animations to `now`. Emits frameChanged.
    void advance(double now);
    // Brings the shape, the wave opacity and the border colour to `now`. Emits frameChanged.
    void animate(double now);

    // As on screen: the shape before the level's scale, the scale about the view's centre, and both.
    Shape shape() const { return m_shape; }
    QSizeF levelScale() const;
    Shape scaledShape() const;
    Shape scaledPill() const;  // what clips the waves

    const std::array<Wave, kWaveCount> &waves() const { return m_waves; }
    qreal wavesOpacity() const { return m_wavesOpacity; }
    QColor borderColor() const { return m_borderColor; }
    QColor glowColor() const { return m_glowColor; }
    qreal glowRadius() const { return m_glowRadius; }
    qreal glowOpacity() const { return m_glowOpacity; }

signals:
    void frameChanged();

private:
    enum class Motion { none, expanding, collapsing };

    void rebuildWaves(qreal t);
    Shape scaled(const Shape &shape) const;

    QSizeF m_viewSize;
    bool m_shown = false;
    Motion m_motion = Motion::none;
    double m_motionStart = 0;
    Shape m_collapseFrom;
    Shape m_shape;
    std::optional<double> m_revealStart;
    qreal m_wavesOpacity = 0;

    FloatingIndicatorPhase m_phase = FloatingIndicatorPhase::recording;
    QColor m_accent;
    QColor m_colourFrom;
    std::optional<double> m_colourStart;
    QColor m_borderColor;
    QColor m_glowColor;

    float m_targetLevel = 0;
    float m_smoothLevel = 0;
    qint64 m_tick = 0;
    qreal m_glowRadius = 4;
    qreal m_glowOpacity = 0.2;
    std::array<Wave, kWaveCount> m_waves;
};

}  // namespace parlendo
