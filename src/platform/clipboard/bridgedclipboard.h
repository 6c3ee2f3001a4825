#pragma once

#include "platform/clipboard/clipboard.h"

#include <memory>

namespace parlendo {

// The X11 clipboard as GNOME's compositor hands it to native Wayland windows. mutter takes each
// new content over by reading it at once (it keeps a copy for when its owner quits), and a paste
// in a Wayland window gets that content only from then on. So the first read after each write of
// ours is the compositor's: it makes the content pasteable and is no paste; later reads are
// served as usual. Another application's content counts as pasteable. GUI thread only.
class BridgedClipboard final : public Clipboard {
    Q_OBJECT
public:
    explicit BridgedClipboard(std::unique_ptr<Clipboard> clipboard, QObject *parent = nullptr);

    std::optional<QString> text() const override { return m_clipboard->text(); }
    void setText(const QString &text) override;
    ClipboardSnapshot snapshot() const override { return m_clipboard->snapshot(); }
    void restore(const ClipboardSnapshot &snapshot) override;
    bool ownsContent() const override { return m_clipboard->ownsContent(); }
    quint64 changeCount() const override { return m_clipboard->changeCount(); }
    bool isPasteable() const override { return !m_awaitingBridge; }

private:
    void onChanged();
    void onServed();

    std::unique_ptr<Clipboard> m_clipboard;
    bool m_awaitingBridge = false;  // our latest content has not been read since we wrote it
};

}  // namespace parlendo
