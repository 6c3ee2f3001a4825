#pragma once

#include "dictationrig.h"
#include "targetapps.h"

#include <QString>

#include <memory>
#include <optional>

namespace parlendo::bench {

// A window the dictation writes `text` into, stamping on CLOCK_MONOTONIC the moment it shows each text.
// Needs the X display and the accessibility bus. GUI thread.
class TextTarget {
public:
    virtual ~TextTarget() = default;
    // A pattern of the window's title, for focusing it in an X11 session.
    virtual QString title() const = 0;
    // Whether focusing it waits for accessibility to tell its focused field (a terminal may have none).
    virtual bool hasAccessibleField() const { return true; }
    // Up once the window shows and takes keys (in a Wayland session: once the compositor focused it).
    virtual bool isReady() = 0;
    // Once the window was given the focus: its field is the one in front.
    virtual bool holdsFocus() { return true; }
    // Why it could not start, once it ended while starting; empty otherwise.
    virtual QString failedStart() const { return {}; }
    // The first moment, after `afterNs`, the target showed `copies` copies of the dictated text;
    // waits up to `timeoutMs` for it.
    virtual std::optional<qint64> awaitShown(int copies, qint64 afterNs, int timeoutMs) = 0;
    // When a poll stamps the moment: the median time one look at the field took, the stamp's
    // uncertainty; nothing when the target stamps it itself.
    virtual std::optional<double> pollMs() const { return std::nullopt; }
};

// (a) the GTK entry, stamped by its own "changed" handler; (b) the Qt Quick field, stamped by its
// textChanged. Both append "<ns> <text>" lines to a file named through PARLENDO_TEXT_STAMPS.
std::unique_ptr<TextTarget> makeGtkEntryTarget(const QString &title, const QString &text);
std::unique_ptr<TextTarget> makeQtQuickFieldTarget(const QString &title, const QString &text);
// (c) lxterminal running cat into a file, stamped through inotify on that file.
std::unique_ptr<TextTarget> makeLxterminalTarget(const QString &title, const QString &text);
// The GTK entry of (a) as a native Wayland window (needs the compositor's WAYLAND_DISPLAY), ready
// once the compositor has focused it.
std::unique_ptr<TextTarget> makeWaylandGtkEntryTarget(const QString &title, const QString &text);

// The target matrix's apps, started as the matrix starts them in `session`. An editor on its
// document and a browser's page field are stamped by reading their focused field through
// accessibility as fast as it answers, from the release on; a terminal through inotify on the file
// the program inside writes.
std::unique_ptr<TextTarget> makeEditorTarget(test::DictationRig::Session session, const test::EditorApp &app,
                                             const QString &text);
std::unique_ptr<TextTarget> makePageTarget(test::DictationRig::Session session, const test::PageField &field,
                                           const QString &text);
std::unique_ptr<TextTarget> makeTerminalTarget(test::DictationRig::Session session, const test::TerminalApp &app,
                                               const QString &text);

}  // namespace parlendo::bench
