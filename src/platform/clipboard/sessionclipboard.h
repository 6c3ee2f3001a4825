#pragma once

#include "platform/clipboard/clipboard.h"

#include <memory>

namespace parlendo {

// The clipboard the desktop session pastes from, which is known only after start: the X11 one
// until then, and another (a compositor's own) once use() names it. Its signals are those of the
// clipboard in use. GUI thread only.
class SessionClipboard final : public Clipboard {
    Q_OBJECT
public:
    explicit SessionClipboard(std::unique_ptr<Clipboard> clipboard, QObject *parent = nullptr);

    // From now on the session's clipboard is `clipboard`.
    void use(std::unique_ptr<Clipboard> clipboard);

    std::optional<QString> text() const override { return m_clipboard->text(); }
    void setText(const QString &text) override { m_clipboard->setText(text); }
    ClipboardSnapshot snapshot() const override { return m_clipboard->snapshot(); }
    void restore(const ClipboardSnapshot &snapshot) override { m_clipboard->restore(snapshot); }
    bool ownsContent() const override { return m_clipboard->ownsContent(); }
    // Counts on across a change of clipboard, so a count taken before it never matches one after.
    quint64 changeCount() const override { return m_countBefore + m_clipboard->changeCount(); }
    bool isPasteable() const override { return m_clipboard->isPasteable(); }

private:
    void follow();

    std::unique_ptr<Clipboard> m_clipboard;
    quint64 m_countBefore = 0;
};

}  // namespace parlendo
