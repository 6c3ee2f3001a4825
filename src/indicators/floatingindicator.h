#pragma once

#include "indicators/floatingringmodel.h"
#include "indicators/frameticker.h"
#include "indicators/indicatorviews.h"
#include "indicators/opacityfade.h"
#include "indicators/screenlocator.h"

#include <QSize>

#include <memory>

class QRandomGenerator;

namespace parlendo {

class OverlayWindow;
class OverlayWindows;

// The floating ring's panel: 110 × 134, centred near the bottom of the display that holds the
// focused field (or the pointer), not click-through. Built on the first show and kept; its ring
// animates from each show until the next hide. GUI thread only; the references must outlive it.
class FloatingIndicator final : public RingIndicator {
public:
    static constexpr QSize kPanelSize{110, 134};

    FloatingIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler, QRandomGenerator &random);
    ~FloatingIndicator() override;

    // Places the panel, restarts the ring's frames and fades the panel in from transparent, also
    // when it is on screen already. The phase is left alone.
    void show(const std::optional<QRect> &anchor) override;
    // Stops the frames and drops the level target, then fades the panel out and unmaps it, unless
    // a show comes first.
    void hide() override;
    bool hasRingView() const override { return m_model != nullptr; }
    void setPhase(FloatingIndicatorPhase phase) override;
    void setTargetLevel(qreal level) override;

    // Nothing before the first show.
    FloatingRingModel *ringModel() const { return m_model.get(); }
    OverlayWindow *window() const { return m_window.get(); }
    bool isAnimating() const { return m_ticker.isActive(); }

private:
    void build();
    void onFrame();
    void updateMask(bool force);

    OverlayWindows &m_windows;
    ScreenLocator m_locator;
    QRandomGenerator &m_random;
    std::unique_ptr<FloatingRingModel> m_model;
    std::unique_ptr<OverlayWindow> m_window;
    FrameTicker m_ticker;
    OpacityFade m_fade;
    quint64 m_showGeneration = 0;
    bool m_maskHasPill = false;
};

}  // namespace parlendo
