#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace parlendo {

// What tells the application text is meant for from any other: its top-level window, the
// process behind that window, and the accessibility application of its focused field. Windows
// need not name a process (plain Xlib windows, some toolkits), and not every window exposes
// accessibility, so each part may be unknown. In a Wayland session the window is sway's node id
// where sway answers, else unknown; both ends of a comparison come from the same source.
struct TargetIdentity {
    std::optional<quint64> window;
    std::optional<qint64> processId;
    QString application;

    bool isKnown() const { return window || processId || !application.isEmpty(); }
};

// Whether `now` (the window in front, and the application of its focused field, asked only
// when the rest cannot decide) is still the target captured as `captured`: the same window, or
// another window of the same process or accessibility application. A target that cannot be
// shown to be the same counts as another one; only a capture that knew nothing (nothing had the
// focus) cannot be compared and is taken as still there.
bool isSameTarget(const TargetIdentity &captured, const TargetIdentity &now,
                  const std::function<QString()> &applicationNow = {});

}  // namespace parlendo
