/*
 * Forwards show, phase and level calls to one of five indicators, picked anew from the settings on
 * each call, so a changed style takes effect without any notice to the router. The styles
 * spatialBubble and threeBody share the bubble, which is told which picture to draw in setPhase()
 * alone. Levels are scaled per indicator, and ring, notch and ripple get them only once their view
 * exists. hideAll() ignores the style.
 */
#include "indicators/indicatorrouter.h"

#include "settings/asrsettings.h"

#include <algorithm>
#include <cmath>

namespace parlendo {

IndicatorRouter::IndicatorRouter(RingIndicator &ring, GlowIndicator &glow, NotchIndicator &notch,
                                 BubbleIndicator &bubble, RippleIndicator &ripple)
    : m_ring(ring),
      m_glow(glow),
      m_notch(notch),
      m_bubble(bubble),
      m_ripple(ripple)
{}

OverlayIndicatorStyle IndicatorRouter::style() const
{
    return m_settings ? m_settings->overlayIndicatorStyle() : OverlayIndicatorStyle::floatingRing;
}

void IndicatorRouter::show(std::optional<QRect> anchor)
{
    switch (style()) {
    case OverlayIndicatorStyle::floatingRing:
        m_ring.show(anchor);
        break;
    case OverlayIndicatorStyle::screenEdgeGlow:
        m_glow.show(anchor);
        break;
    case OverlayIndicatorStyle::notchPill:
        m_notch.show(anchor);
        break;
    case OverlayIndicatorStyle::spatialBubble:
    case OverlayIndicatorStyle::threeBody:
        m_bubble.show(anchor);
        break;
    case OverlayIndicatorStyle::waveRipple:
        m_ripple.show();
        break;
    }
}

void IndicatorRouter::setPhase(FloatingIndicatorPhase phase)
{
    switch (style()) {
    case OverlayIndicatorStyle::floatingRing:
        // Until a first show has built the view the phase is dropped here, not kept for later.
        if (m_ring.hasRingView())
            m_ring.setPhase(phase);
        break;
    case OverlayIndicatorStyle::screenEdgeGlow:
        m_glow.setPhase(phase);
        break;
    case OverlayIndicatorStyle::notchPill:
        m_notch.setPhase(phase);
        break;
    case OverlayIndicatorStyle::spatialBubble:
    case OverlayIndicatorStyle::threeBody:
        m_bubble.setPhase(phase);
        m_bubble.setStyle(style());  // read again: the phase change may have run code that changed it
        break;
    case OverlayIndicatorStyle::waveRipple:
        break;  // the ripple shows no phase
    }
}

void IndicatorRouter::updateLevel(float rms)
{
    // Needed before the limits below: std::min returns its first argument when a comparison with
    // NaN fails, so a NaN would pass through.
    if (!std::isfinite(rms))
        rms = 0;
    switch (style()) {
    case OverlayIndicatorStyle::floatingRing:
        // Full scale is reached at an rms of 1/6; 0.1 gives 0.6.
        if (m_ring.hasRingView())
            m_ring.setTargetLevel(std::min(qreal(rms) * 6, 1.0));
        break;
    case OverlayIndicatorStyle::screenEdgeGlow:
        m_glow.updateLevel(rms);
        break;
    case OverlayIndicatorStyle::notchPill:
        if (m_notch.hasPillView())
            m_notch.setTargetLevel(std::min(qreal(rms) * 1.5, 1.0));
        break;
    case OverlayIndicatorStyle::spatialBubble:
    case OverlayIndicatorStyle::threeBody:
        m_bubble.setRms(rms);
        break;
    case OverlayIndicatorStyle::waveRipple:
        // Keeps a peak: a quieter buffer lowers the target by at most a tenth.
        if (m_ripple.hasWaveView())
            m_ripple.setTargetLevel(std::min(0.8f, std::max(rms, m_ripple.targetLevel() * 0.9f)));
        break;
    }
}

void IndicatorRouter::hideAll()
{
    // The style may have changed since the show, so the indicator now on screen need not be the
    // current one.
    m_ring.hide();
    m_glow.hide();
    if (m_notch.hasPillView())
        m_notch.collapseAndOrderOut();
    m_bubble.hide();
    m_ripple.hide();
}

}  // namespace parlendo
