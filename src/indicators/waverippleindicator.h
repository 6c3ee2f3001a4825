#pragma once

#include "indicators/frameticker.h"
#include "indicators/indicatorviews.h"
#include "indicators/opacityfade.h"
#include "indicators/waveripplemodel.h"

#include <QSize>

#include <memory>

namespace parlendo {

class OverlayWindow;
class OverlayWindows;
class Screens;

// The wave ripple's panel: a 320 × 60 strip centred 40 above the bottom of the main display's
// usable area, click-through. Built on the first show and kept. It ignores the anchor and the
// phase. GUI thread only; the references must outlive it.
class WaveRippleIndicator final : public RippleIndicator {
public:
    static constexpr QSize kPanelSize{320, 60};
    static constexpr qreal kCornerRadius = 16;

    WaveRippleIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler);
    ~WaveRippleIndicator() override;

    // Starts the waves unless they run already, places the panel (without a display it stays
    // where it was) and fades it in from transparent.
    void show() override;
    // Fades the panel out, then unmaps it and stops the waves, unless a show comes first. Nothing
    // while the panel is not on screen.
    void hide() override;
    bool hasWaveView() const override { return m_model != nullptr; }
    float targetLevel() const override;
    void setTargetLevel(float level) override;

    // Nothing before the first show.
    WaveRippleModel *rippleModel() const { return m_model.get(); }
    OverlayWindow *window() const { return m_window.get(); }
    bool isAnimating() const { return m_ticker.isActive(); }

private:
    void build();
    void setAnimating(bool on);
    void orderOutAndStop();

    OverlayWindows &m_windows;
    const Screens &m_screens;
    std::unique_ptr<WaveRippleModel> m_model;
    std::unique_ptr<OverlayWindow> m_window;
    FrameTicker m_ticker;
    OpacityFade m_fade;
    quint64 m_showGeneration = 0;
};

}  // namespace parlendo
