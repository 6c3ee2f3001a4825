#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace parlendo {

// Every format the clipboard offered at one moment, to be put back later.
struct ClipboardSnapshot {
    QList<std::pair<QString, QByteArray>> formats;  // MIME type and data, in the order offered

    bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const ClipboardSnapshot &, const ClipboardSnapshot &) = default;
};

// The desktop clipboard (the one Ctrl+V pastes from, not the primary selection). GUI thread only.
class Clipboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The plain text on the clipboard; nothing when it offers no text.
    virtual std::optional<QString> text() const = 0;
    // Puts the text on the clipboard; we own the clipboard afterwards.
    virtual void setText(const QString &text) = 0;

    virtual ClipboardSnapshot snapshot() const = 0;
    // Puts every format of the snapshot back; an empty snapshot clears the clipboard.
    virtual void restore(const ClipboardSnapshot &snapshot) = 0;

    // True while the content is still the one we last put there (no other client took over).
    virtual bool ownsContent() const = 0;
    // Raised by one at every change, ours or another application's.
    virtual quint64 changeCount() const = 0;
    // Whether a paste in another window gets the content we last put there. Where a compositor
    // bridges this clipboard to its own windows, only once it took that content over; elsewhere
    // at once.
    virtual bool isPasteable() const { return true; }

signals:
    void changed();
    // Another application fetched the content we last put there (on X11 a paste asks for it only
    // when it handles the paste key). Our own reads do not count.
    void contentServed();
    // What we last put there became pasteable (see isPasteable()).
    void pasteable();
};

}  // namespace parlendo
