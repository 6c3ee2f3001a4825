#pragma once

#include "settings/recordingindicators.h"
#include "settings/sharedmodels.h"

#include <QRect>

#include <optional>

namespace parlendo {

// The recording indicators as the session drives them: the settings' view (hideAll) plus phase,
// placement and level. The session asks its indicator rule before every call except hideAll().
// GUI thread only.
class OverlayIndicatorRouter : public RecordingIndicators {
public:
    virtual void setPhase(FloatingIndicatorPhase phase) = 0;
    // anchor: the focused field's frame on screen; without one the indicator goes near the mouse.
    virtual void show(std::optional<QRect> anchor) = 0;
    virtual void updateLevel(float level) = 0;
};

}  // namespace parlendo
