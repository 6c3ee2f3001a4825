#pragma once

#include "settings/sharedmodels.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>

#include <array>

class QRandomGenerator;

namespace parlendo {

// The closed curve through the points: for each pair P_k, P_k+1 a cubic with control points
// P_k + tension (P_k+1 - P_k-1) and P_k+1 - tension (P_k+2 - P_k), indices modulo n, back to P_0.
// Empty for fewer than three points.
QPainterPath smoothClosedPath(const QList<QPointF> &points, qreal tension);

struct BlobSpec {
    qreal baseRadius;
    qreal lineWidth;
    qreal shadowRadius;
    qreal spinSpeed;
    int pointCount;
    qreal wobble;
    qreal levelGain;
    qreal phaseOffset;
};
inline constexpr int kBlobCount = 4;
extern const std::array<BlobSpec, kBlobCount> kBlobSpecs;

struct RingPalette {
    std::array<QColor, kBlobCount> blobColors;
    QColor orbColor;
    QColor accentColor;
    QColor glowColor;
};
RingPalette ringPalette(FloatingIndicatorPhase phase);
qreal phaseIntensity(FloatingIndicatorPhase phase);

// The floating ring's picture and motion, advanced one frame (0.022 s) at a time; drawing reads
// it. Everything is in the view's "up" coordinates: origin bottom left, y upwards, the view being
// size wide and size + 24 s high (s = size / 110). GUI thread.
class FloatingRingModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kFrameInterval = 0.022;
    static constexpr qreal kStandardSize = 110;
    static constexpr qreal kMinimumSize = 80;

    struct Blob {
        QPainterPath path;
        QColor color;
        qreal lineWidth = 0;
        qreal shadowRadius = 0;
        qreal shadowOpacity = 0;
        qreal opacity = 1;
    };

    // The drawn size: the given one, else the smaller side of the view, never below 80.
    static qreal ringSize(std::optional<qreal> size, QSizeF viewSize);

    // Random rotations and control phases come from `random`, which must outlive the model.
    FloatingRingModel(qreal size, QRandomGenerator &random, QObject *parent = nullptr);

    qreal size() const { return m_size; }
    qreal scale() const { return m_size / kStandardSize; }
    QPointF centre() const;
    qreal discRadius() const { return m_size / 2 - 2; }
    QRectF pillRect() const;

    FloatingIndicatorPhase phase() const { return m_phase; }
    qreal intensity() const { return m_intensity; }
    // Switches colours and the status word; the same phase again changes nothing.
    void setPhase(FloatingIndicatorPhase phase);

    qreal targetLevel() const { return m_targetLevel; }
    void setTargetLevel(qreal level) { m_targetLevel = level; }
    qreal smoothLevel() const { return m_smoothLevel; }
    qint64 tick() const { return m_tick; }
    void resetTick() { m_tick = 0; }

    // One frame: smooths the level, moves the blobs, accent, glow and orb, and steps the colour
    // and status transitions. Emits frameChanged.
    void advance();

    const std::array<Blob, kBlobCount> &blobs() const { return m_blobs; }
    qreal blobRotation(int blob) const { return m_rotations.at(blob); }
    qreal accentAngle() const { return m_accentAngle; }
    qreal accentOpacity() const { return m_accentOpacity; }
    QColor accentColor() const;
    qreal glowRadius() const { return m_glowRadius; }
    QColor glowFill() const;
    QColor glowShadowColor() const;
    qreal glowShadowRadius() const { return m_glowShadowRadius; }
    qreal glowShadowOpacity() const { return m_glowShadowOpacity; }
    qreal orbRadius() const { return m_orbRadius; }
    QColor orbColor() const;
    qreal orbShadowRadius() const { return m_orbShadowRadius; }
    qreal orbShadowOpacity() const { return m_orbShadowOpacity; }
    qreal pillOpacity() const;
    QString statusText() const { return m_statusText; }
    // Blob colours as currently shown (mid-transition after a phase change).
    QColor blobColor(int blob) const;

signals:
    void frameChanged();

private:
    // A value moving from one state to another over a number of frames on a timing curve.
    struct Transition {
        int frames = 0;
        int total = 0;
        qreal progress() const;
    };

    void applyPalette(bool animated);
    void layoutStill();
    QColor shown(const QColor &from, const QColor &to) const;

    qreal m_size;
    qreal m_targetLevel = 0;
    qreal m_smoothLevel = 0;
    qint64 m_tick = 0;
    qreal m_intensity = 0.3;
    FloatingIndicatorPhase m_phase = FloatingIndicatorPhase::idle;
    std::array<qreal, kBlobCount> m_rotations{};
    std::array<QList<qreal>, kBlobCount> m_controlPhases;
    qreal m_accentAngle = 0;

    std::array<Blob, kBlobCount> m_blobs;
    qreal m_accentOpacity = 0.35;
    qreal m_glowRadius = 0;
    qreal m_glowShadowRadius = 0;
    qreal m_glowShadowOpacity = 0;
    qreal m_orbRadius = 0;
    qreal m_orbShadowRadius = 0;
    qreal m_orbShadowOpacity = 0;

    RingPalette m_fromPalette;
    RingPalette m_palette;
    Transition m_paletteTransition;
    qreal m_pillFrom = 0;
    qreal m_pillTo = 0;
    Transition m_pillTransition;
    QString m_statusText;
};

}  // namespace parlendo
