#pragma once

#include "settings/sharedmodels.h"

#include <QRect>

#include <optional>

namespace parlendo {

// The recording indicators as the router reaches them, one interface per indicator. Anchors are
// the focused field's frame in X root pixels, as AT-SPI reports it. GUI thread only; nothing
// fails.

// The floating ring. The phase and level reach its view only once a first show has built it.
class RingIndicator {
public:
    virtual ~RingIndicator() = default;
    virtual void show(const std::optional<QRect> &anchor) = 0;
    virtual void hide() = 0;
    virtual bool hasRingView() const = 0;
    virtual void setPhase(FloatingIndicatorPhase phase) = 0;
    virtual void setTargetLevel(qreal level) = 0;
};

// The screen-edge glow: its view model exists from the start and scales levels itself.
class GlowIndicator {
public:
    virtual ~GlowIndicator() = default;
    virtual void show(const std::optional<QRect> &anchor) = 0;
    virtual void hide() = 0;
    virtual void setPhase(FloatingIndicatorPhase phase) = 0;
    virtual void updateLevel(float rms) = 0;
};

// The notch pill. It is hidden by collapsing its pill view, whose end orders the panel out.
class NotchIndicator {
public:
    virtual ~NotchIndicator() = default;
    virtual void show(const std::optional<QRect> &anchor) = 0;
    virtual bool hasPillView() const = 0;
    virtual void setPhase(FloatingIndicatorPhase phase) = 0;
    virtual void setTargetLevel(qreal level) = 0;
    virtual void collapseAndOrderOut() = 0;
};

// The spatial bubble, which draws the three-body picture too; its view model exists from the start.
class BubbleIndicator {
public:
    virtual ~BubbleIndicator() = default;
    virtual void show(const std::optional<QRect> &anchor) = 0;
    virtual void hide() = 0;
    virtual void setPhase(FloatingIndicatorPhase phase) = 0;
    virtual void setStyle(OverlayIndicatorStyle style) = 0;
    virtual void setRms(float rms) = 0;
};

// The wave ripple: no anchor, no phase.
class RippleIndicator {
public:
    virtual ~RippleIndicator() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool hasWaveView() const = 0;
    virtual float targetLevel() const = 0;
    virtual void setTargetLevel(float level) = 0;
};

}  // namespace parlendo
