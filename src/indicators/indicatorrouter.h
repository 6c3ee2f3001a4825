#pragma once

#include "indicators/indicatorviews.h"
#include "session/context/overlayindicatorrouter.h"

namespace parlendo {

class ASRSettings;

// The one entry to the recording indicators: each call goes to the indicator of the style the
// settings hold at that moment, scaling the level the way that indicator wants it. The settings
// object is made after the router (it hides the indicators through it), so it comes in later;
// until then the default style, the floating ring, is used. GUI thread only; the references must
// outlive the router.
class IndicatorRouter final : public OverlayIndicatorRouter {
public:
    IndicatorRouter(RingIndicator &ring, GlowIndicator &glow, NotchIndicator &notch, BubbleIndicator &bubble,
                    RippleIndicator &ripple);

    void setSettings(const ASRSettings *settings) { m_settings = settings; }

    void setPhase(FloatingIndicatorPhase phase) override;
    void show(std::optional<QRect> anchor) override;
    // A level that is not a finite number counts as silence: handed on, it would poison the
    // indicators' smoothed levels for good.
    void updateLevel(float rms) override;
    // Every indicator, whatever the style: ring, glow, notch, bubble, ripple.
    void hideAll() override;

private:
    OverlayIndicatorStyle style() const;

    RingIndicator &m_ring;
    GlowIndicator &m_glow;
    NotchIndicator &m_notch;
    BubbleIndicator &m_bubble;
    RippleIndicator &m_ripple;
    const ASRSettings *m_settings = nullptr;
};

}  // namespace parlendo
