#pragma once

#include "indicators/bubblemodel.h"
#include "indicators/frameticker.h"
#include "indicators/indicatorviews.h"
#include "indicators/opacityfade.h"
#include "indicators/screenlocator.h"

#include <QRegion>
#include <QSize>

#include <memory>

class QRandomGenerator;

namespace parlendo {

class ASRSettings;
class OverlayWindow;
class OverlayWindows;
class ThemeColors;

// The panel of the spatial bubble and of the three-body picture: 260 × 260, click-through, centred
// on the usable area of the display that holds the focused field (or the pointer), its top edge 60
// below that area's middle. Built on the first show and kept. From its first use the model steps
// at 60 Hz for as long as the indicator lives; only a mapped panel draws. The settings, which are
// made after the indicators, come in later: the style is read from them at each show, the colours
// follow their theme. GUI thread only; the references must outlive it.
class SpatialBubbleIndicator final : public BubbleIndicator {
public:
    static constexpr QSize kPanelSize{260, 260};
    static constexpr int kDrop = 60;

    SpatialBubbleIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler,
                           QRandomGenerator &random);
    ~SpatialBubbleIndicator() override;

    void setSettings(const ASRSettings *settings);

    // Takes the style from the settings, places the panel (without displays it stays where it was)
    // and fades it in from transparent, also when it is on screen already. The model carries on.
    void show(const std::optional<QRect> &anchor) override;
    // Fades the panel out and unmaps it, unless a show comes first. Nothing while it is not mapped.
    void hide() override;
    void setPhase(FloatingIndicatorPhase phase) override;
    void setStyle(OverlayIndicatorStyle style) override;
    void setRms(float rms) override;

    BubbleModel &bubbleModel() { return m_model; }
    OverlayWindow *window() const { return m_window.get(); }
    bool isStepping() const { return m_ticker.isActive(); }

private:
    void use();
    void build();
    void onFrame();
    void draw();
    void updateMask();

    OverlayWindows &m_windows;
    ScreenLocator m_locator;
    Scheduler &m_scheduler;
    QRandomGenerator &m_random;
    const ASRSettings *m_settings = nullptr;
    std::unique_ptr<ThemeColors> m_colours;
    BubbleModel m_model;
    std::unique_ptr<OverlayWindow> m_window;
    FrameTicker m_ticker;
    OpacityFade m_fade;
    QRegion m_mask;
    quint64 m_showGeneration = 0;
};

}  // namespace parlendo
