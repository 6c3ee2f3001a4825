#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace parlendo::bench {

// A window the dictation writes `text` into, stamping on CLOCK_MONOTONIC the moment it shows each text.
// Needs the X display and the accessibility bus. GUI thread.
class TextTarget {
public:
    virtual ~TextTarget() = default;
    // The window's title, for focusing it.
    virtual QString title() const = 0;
    // Up once the window shows and takes keys.
    virtual bool isReady() = 0;
    // The first moment, after `afterNs`, the target showed `copies` copies of the dictated text.
    virtual std::optional<qint64> shownAt(int copies, qint64 afterNs) const = 0;
};

// (a) the GTK entry, stamped by its own "changed" handler; (b) the Qt Quick field, stamped by its
// textChanged. Both append "<ns> <text>" lines to a file named through PARLENDO_TEXT_STAMPS.
std::unique_ptr<TextTarget> makeGtkEntryTarget(const QString &title, const QString &text);
std::unique_ptr<TextTarget> makeQtQuickFieldTarget(const QString &title, const QString &text);
// (c) lxterminal running cat into a file, stamped through inotify on that file.
std::unique_ptr<TextTarget> makeTerminalTarget(const QString &title, const QString &text);
// The GTK entry of (a) as a native Wayland window (needs the compositor's WAYLAND_DISPLAY), ready
// once the compositor has focused it.
std::unique_ptr<TextTarget> makeWaylandGtkEntryTarget(const QString &title, const QString &text);

}  // namespace parlendo::bench
