#pragma once

#include "platform/clipboard/clipboard.h"

#include <QPointer>

class QMimeData;

namespace parlendo {

// The clipboard through QClipboard (on X11 the CLIPBOARD selection). We own the content while
// the data we last put there is still the clipboard's: another client's copy, or any other write
// of ours, replaces it and Qt deletes it.
//
// Reading another client's formats is a round trip to that client, bounded by Qt's own
// time-out. GUI thread only.
class QtClipboard final : public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject *parent = nullptr);

    std::optional<QString> text() const override;
    void setText(const QString &text) override;
    ClipboardSnapshot snapshot() const override;
    void restore(const ClipboardSnapshot &snapshot) override;
    bool ownsContent() const override;
    quint64 changeCount() const override { return m_changeCount; }

private:
    class ServedMimeData;

    void put(ServedMimeData *data);
    void noteServed();

    QPointer<const QMimeData> m_written;
    quint64 m_changeCount = 0;
    mutable bool m_readingOwn = false;  // our own reads of our content are no paste
};

}  // namespace parlendo
