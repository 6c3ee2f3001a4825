#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QSizeF>

#include <array>

namespace parlendo {

// The open smooth curve through the points, continuing `path` (which must already stand at the
// first point): consecutive points joined by cubics with control points P_i + tension (P_i+1 -
// P_i-1) and P_i+1 - tension (P_i+2 - P_i), a neighbour beyond either end being the end point.
void appendSmoothCurve(QPainterPath &path, const QList<QPointF> &points, qreal tension);

// A wave's band, closed: a smooth curve along `upper`, a straight line to the first of `lowerBack`
// (the lower edge from right to left), a smooth curve along it.
QPainterPath closedWaveBand(const QList<QPointF> &upper, const QList<QPointF> &lowerBack, qreal tension);

// One row of a wave table: how a wave moves and how strongly it is drawn.
struct WaveSpec {
    qreal speed;
    qreal cycles;
    qreal phaseOffset;
    qreal baseAmplitude;
    qreal levelGain;
    qreal alpha;
};

// The wave ripple's four colour-cycling waves, advanced one frame (1/60 s) at a time; drawing
// reads it. Coordinates are "up": origin bottom left, y upwards, in a strip of the given size.
// GUI thread.
class WaveRippleModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kFrameInterval = 1.0 / 60.0;
    static constexpr int kWaveCount = 4;
    static constexpr int kColourCount = 7;
    static constexpr int kSamples = 81;

    struct Wave {
        QPainterPath path;
        std::array<QColor, kColourCount> colours;  // evenly spread from left to right
        qreal opacity = 0;
    };

    explicit WaveRippleModel(QSizeF size, QObject *parent = nullptr);

    QSizeF size() const { return m_size; }
    float targetLevel() const { return m_targetLevel; }
    void setTargetLevel(float level) { m_targetLevel = level; }
    float smoothLevel() const { return m_smoothLevel; }
    qint64 tick() const { return m_tick; }
    void resetTick() { m_tick = 0; }
    // The energy of the last frame: the smoothed level scaled, never below a slow breathing floor.
    qreal energy() const { return m_energy; }

    // One frame: smooths and decays the level, rebuilds the waves. Emits frameChanged.
    void advance();
    // The waves stop: the level is dropped and every wave hidden. Emits frameChanged.
    void stop();

    const std::array<Wave, kWaveCount> &waves() const { return m_waves; }

signals:
    void frameChanged();

private:
    QSizeF m_size;
    qint64 m_tick = 0;
    float m_targetLevel = 0;
    float m_smoothLevel = 0;
    qreal m_energy = 0;
    std::array<Wave, kWaveCount> m_waves;
};

}  // namespace parlendo
