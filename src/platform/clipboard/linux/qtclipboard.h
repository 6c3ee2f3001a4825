#pragma once

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/linux/x11selection.h"

#include <QPointer>
#include <QTimer>

class QMimeData;

namespace parlendo {

// The clipboard through QClipboard (on X11 the CLIPBOARD selection). We own the content while
// the data we last put there is still the clipboard's: another client's copy, or any other write
// of ours, replaces it and Qt deletes it.
//
// Text we put there is pasteable once another client has asked which formats it comes in (or
// read it), or kWatchersGrace after the write: clients that watch the clipboard's owner ask at
// once, and some (gnome-terminal) ignore a paste key until their question is answered.
//
// On X11 another client's content is read and put back target by target, byte for byte, outside
// Qt (whose clipboard serves every plain-text target from one decoded text): each read is a round
// trip to that client bounded by kReadTimeoutMs, and what goes back is served from a thread of its
// own. Elsewhere both go through Qt. GUI thread only.
class QtClipboard final : public Clipboard {
    Q_OBJECT
public:
    static constexpr int kWatchersGraceMs = 150;
    static constexpr int kReadTimeoutMs = 1000;

    explicit QtClipboard(QObject *parent = nullptr);

    std::optional<QString> text() const override;
    void setText(const QString &text) override;
    ClipboardSnapshot snapshot() const override;
    void restore(const ClipboardSnapshot &snapshot) override;
    bool ownsContent() const override;
    quint64 changeCount() const override { return m_changeCount; }
    bool isPasteable() const override { return !m_awaitingWatchers; }

private:
    class ServedMimeData;

    bool isX11() const;
    ClipboardSnapshot ownTargets() const;
    void put(ServedMimeData *data);
    void noteServed();
    void noteAsked();

    QPointer<const QMimeData> m_written;
    X11SelectionOwner m_restored;  // another client's content we put back
    quint64 m_changeCount = 0;
    mutable bool m_readingOwn = false;  // our own reads of our content are no paste
    bool m_awaitingWatchers = false;    // our text went there and nobody asked about it yet
    QTimer m_watchersGrace;
};

}  // namespace parlendo
