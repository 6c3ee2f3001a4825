#pragma once

#include "platform/clipboard/clipboard.h"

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
// Reading another client's formats is a round trip to that client, bounded by Qt's own
// time-out. GUI thread only.
class QtClipboard final : public Clipboard {
    Q_OBJECT
public:
    static constexpr int kWatchersGraceMs = 150;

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

    void put(ServedMimeData *data);
    void noteServed();
    void noteAsked();

    QPointer<const QMimeData> m_written;
    quint64 m_changeCount = 0;
    mutable bool m_readingOwn = false;  // our own reads of our content are no paste
    bool m_awaitingWatchers = false;    // our text went there and nobody asked about it yet
    QTimer m_watchersGrace;
};

}  // namespace parlendo
