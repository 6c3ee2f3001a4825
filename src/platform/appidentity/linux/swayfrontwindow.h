#pragma once

#include "core/result.h"
#include "platform/appidentity/frontwindowsource.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlendo {

// A window as sway's tree names it: its node id (kept for the window's life), process and
// application id (the Wayland app_id; an XWayland window's WM_CLASS class).
struct SwayView {
    quint64 nodeId = 0;
    std::optional<qint64> processId;
    QString appId;

    bool operator==(const SwayView &) const = default;
};

// The focused window of a get_tree answer; nothing when the focus is on no window (an empty
// workspace). Fails with sway.bad-tree when the answer is no tree.
Result<std::optional<SwayView>> focusedViewInTree(const QByteArray &json);

// The window in front as sway tells it over its IPC socket (i3's framing), asked anew each time
// on a connection of its own, waiting at most kTimeoutMs. sway knows every window, native or
// XWayland, so its answer stands, also when it is "no window"; only when sway does not answer
// (socket gone, no sway) does `fallback` (which must outlive this) answer instead.
class SwayFrontWindow final : public FrontWindowSource {
public:
    static constexpr int kTimeoutMs = 500;

    SwayFrontWindow(QString socketPath, FrontWindowSource &fallback);

    std::optional<qint64> processId() override;
    // The node id of sway's focused window.
    std::optional<quint64> window() override;
    // The focused window; fails with sway.no-answer or sway.bad-tree.
    Result<std::optional<SwayView>> focusedView() const;

private:
    Result<QByteArray> ask(quint32 type, const QByteArray &payload) const;

    QString m_socketPath;
    FrontWindowSource &m_fallback;
};

}  // namespace parlendo
