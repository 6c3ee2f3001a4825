#pragma once

#include "platform/accessibility/linux/atspibus.h"
#include "platform/appidentity/frontwindowsource.h"

#include <QString>

#include <functional>
#include <memory>

namespace parlendo {

// The window in front as AT-SPI tells it, for a Wayland session where X11 sees no native window:
// the application whose top-level window has the active state.
//
// Followed from the window activation events the caller passes to noteActivation(): the latest
// window announced active is checked once more (still active, and a window) before it is
// believed. When no announcement holds (none came yet: an application just started announces
// nothing until it has learnt who listens; or the latest no longer holds), every application is
// asked at once (AtspiFocusSearch::activeWindow). Our own application is never called: Qt tells
// when one of our windows has the focus, and our bridge's announcements are believed as they come. AT-SPI has no window
// id, so window() is always empty. GUI thread only; each call bounded by AtspiBus's time-out.
class AtspiFrontWindow final : public FrontWindowSource {
public:
    // `trackedBus` answers the accessibility bus once activation events are followed, null
    // while they are not (then nothing is told).
    explicit AtspiFrontWindow(std::function<std::shared_ptr<const AtspiBus>()> trackedBus);

    // A window:activate / window:deactivate or state-changed:active event's source.
    void noteActivation(const QString &service, const QString &path, bool active);

    std::optional<qint64> processId() override;
    std::optional<quint64> window() override { return std::nullopt; }

private:
    struct Window {
        QString service;
        QString path;
        bool operator==(const Window &) const = default;
    };

    std::optional<qint64> announcedProcessId(const AtspiBus &bus);
    bool isActiveWindow(const AtspiBus &bus, const Window &window) const;

    std::function<std::shared_ptr<const AtspiBus>()> m_trackedBus;
    std::optional<Window> m_latest;  // the window last announced or found active
};

}  // namespace parlendo
