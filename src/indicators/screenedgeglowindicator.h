#pragma once

#include "core/lifetimeguard.h"
#include "indicators/frameticker.h"
#include "indicators/indicatorviews.h"
#include "indicators/opacityfade.h"
#include "indicators/screenedgeglowmodel.h"
#include "indicators/screenlocator.h"

#include <memory>

namespace parlendo {

class OverlayWindow;
class OverlayWindows;

// The screen-edge glow's panel: click-through, over the whole display that holds the focused field
// (or the pointer), panels included. Built on the first show, rebuilt when a show finds another
// display frame. Its frames run at 60 Hz only while the panel is mapped. Without a compositing
// manager it is cut to the band along the edges, so the rest of the display stays visible. GUI
// thread only; the references must outlive it.
class ScreenEdgeGlowIndicator final : public GlowIndicator {
public:
    ScreenEdgeGlowIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler);
    ~ScreenEdgeGlowIndicator() override;

    // Springs the glow in and fades the panel in from transparent over 0.5 s. Without displays an
    // existing panel shows where it was; without a panel nothing shows.
    void show(const std::optional<QRect> &anchor) override;
    // Springs the glow out; a mapped panel fades out over 0.35 s and is unmapped, unless a show
    // came meanwhile.
    void hide() override;
    void setPhase(FloatingIndicatorPhase phase) override;
    // Scales the level and smooths it on the next turn of the event loop.
    void updateLevel(float rms) override;

    ScreenEdgeGlowModel &glowModel() { return m_model; }
    OverlayWindow *window() const { return m_window.get(); }
    bool isAnimating() const { return m_ticker.isActive(); }

private:
    void prepare(const ScreenInfo &screen);
    void onFrame();
    void updateMask();

    OverlayWindows &m_windows;
    ScreenLocator m_locator;
    Scheduler &m_scheduler;
    AnimationClock m_clock;
    ScreenEdgeGlowModel m_model;
    std::optional<QRect> m_screenFrame;
    std::unique_ptr<OverlayWindow> m_window;
    FrameTicker m_ticker;
    OpacityFade m_fade;
    int m_maskDepth = -1;
    LifetimeGuard m_guard;
};

}  // namespace parlendo
