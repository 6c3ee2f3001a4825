#pragma once

#include "core/lifetimeguard.h"
#include "indicators/frameticker.h"
#include "indicators/indicatorviews.h"
#include "indicators/notchpillmodel.h"
#include "indicators/screenlocator.h"

#include <QRegion>
#include <QSize>

#include <memory>

namespace parlendo {

class OverlayWindow;
class OverlayWindows;

// The notch pill's panel: 400 × 68, centred at the top of the display that holds the focused field
// (or the pointer), its top edge 6 below the top of the usable area (X has no camera housing, so
// it sits under a top panel), click-through. Built on the first show and rebuilt when a show finds
// another display frame. GUI thread only; the references must outlive it.
class NotchPillIndicator final : public NotchIndicator {
public:
    static constexpr QSize kPanelSize{400, 68};
    static constexpr int kTopMargin = 6;

    NotchPillIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler);
    ~NotchPillIndicator() override;

    // Builds the panel for the chosen display when needed, maps and raises it, and grows the pill
    // out of the dot unless it is shown already. Without displays an existing panel still shows.
    void show(const std::optional<QRect> &anchor) override;
    bool hasPillView() const override { return m_model != nullptr; }
    void setPhase(FloatingIndicatorPhase phase) override;
    void setTargetLevel(qreal level) override;
    // Shrinks the pill back into the dot, then stops the frames and unmaps the panel, unless a
    // show comes first. A pill that is not shown unmaps at once.
    void collapseAndOrderOut() override;

    // Nothing before the first show.
    NotchPillModel *pillModel() const { return m_model.get(); }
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
    std::optional<QRect> m_screenFrame;
    std::unique_ptr<NotchPillModel> m_model;
    std::unique_ptr<OverlayWindow> m_window;
    FrameTicker m_ticker;
    QRegion m_mask;
    quint64 m_showGeneration = 0;
    quint64 m_expansions = 0;
    LifetimeGuard m_guard;
};

}  // namespace parlendo
