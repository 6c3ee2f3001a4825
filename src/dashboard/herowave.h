#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

#include <array>

namespace parlendo {

// One of the four translucent bands of the hero wave.
struct HeroWaveStyle {
    double speed;
    double frequency;
    double phase;
    double baseAmplitude;
    double audioAmplitude;
    double alpha;
    QColor bottomColor;
    QColor topColor;
};

// The band's outline points at one frame: the wave curve and its mirror flattened to a fifth.
struct HeroWavePoints {
    static constexpr int kCount = 81;
    std::array<QPointF, kCount> upper;
    std::array<QPointF, kCount> lower;
};

// The hero wave's motion, without drawing: four bands swinging gently on their own and swelling
// with the audio level. Time is the number of frames since the wave was switched on, at 60 a
// second, so late frames slow the motion down rather than making it jump. A 16 ms timer steps it
// only while it is active. Coordinates are y-up (0 at the bottom edge): whoever draws flips them.
// GUI thread only.
class HeroWaveModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kWaveCount = 4;
    static constexpr int kFrameIntervalMs = 16;
    static const std::array<HeroWaveStyle, kWaveCount> &styles();
    // (sin(π k / 80))^1.5 for k = 0…80: the bands are pinned to the baseline at both ends.
    static const std::array<double, HeroWavePoints::kCount> &envelope();

    explicit HeroWaveModel(QObject *parent = nullptr);

    // Raises the target to the level, keeping at least nine tenths of the current target and at
    // most 0.8. A level that is not a finite number counts as silence.
    void feed(float level);
    // On: starts the timer from frame 0 unless it runs already. Off: stops it, drops the target
    // and hides the bands at once; the smoothed level stays for the next start.
    void setActive(bool active);
    // One frame: the smoothed level follows the target, the target decays, time moves on.
    void advanceFrame();

    bool isActive() const { return m_timer.isActive(); }
    // The bands show from the first frame after switching on until switching off.
    bool isVisible() const { return m_visible; }
    qint64 tick() const { return m_tick; }
    float targetLevel() const { return m_targetLevel; }
    float smoothLevel() const { return m_smoothLevel; }
    double time() const { return double(m_tick) / 60.0; }

    // The drive: the level (full from a smoothed 0.125) or the idle swell, whichever is larger.
    double energy() const;
    double amplitude(int wave) const;
    double baseline(double height) const;
    // The tilt of each band's gradient axis, in unit coordinates.
    double gradientSway() const;
    HeroWavePoints points(int wave, const QSizeF &size) const;
    // Closed outline: along the wave, down to the mirror's last point, back along the mirror.
    QPainterPath outline(int wave, const QSizeF &size) const;

signals:
    void frameAdvanced();
    void visibilityChanged();

private:
    QTimer m_timer;
    qint64 m_tick = 0;
    float m_targetLevel = 0;
    float m_smoothLevel = 0;
    bool m_visible = false;
};

}  // namespace parlendo
