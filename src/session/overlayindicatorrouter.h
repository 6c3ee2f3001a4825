#pragma once

#include "settings/sharedmodels.h"

#include <QRect>

#include <optional>

namespace parlendo {

// The recording indicators as the session drives them. The session asks its indicator rule
// before every call except hideAll(). GUI thread only.
class OverlayIndicatorRouter {
public:
    virtual ~OverlayIndicatorRouter() = default;

    virtual void setPhase(FloatingIndicatorPhase phase) = 0;
    // anchor: the focused field's frame on screen; without one the indicator goes near the mouse.
    virtual void show(std::optional<QRect> anchor) = 0;
    virtual void updateLevel(float level) = 0;
    virtual void hideAll() = 0;
};

}  // namespace parlendo
