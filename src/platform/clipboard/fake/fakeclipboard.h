#pragma once

#include "platform/clipboard/clipboard.h"

namespace parlendo {

// An in-memory clipboard; takeOver() plays another application writing to it.
class FakeClipboard final : public Clipboard {
public:
    using Clipboard::Clipboard;

    std::optional<QString> text() const override
    {
        for (const auto &[mime, data] : m_content.formats) {
            if (mime == QLatin1String("text/plain"))
                return QString::fromUtf8(data);
        }
        return std::nullopt;
    }
    void setText(const QString &text) override
    {
        ++m_writes;
        put({{{QStringLiteral("text/plain"), text.toUtf8()}}}, true);
    }
    ClipboardSnapshot snapshot() const override { return m_content; }
    void restore(const ClipboardSnapshot &snapshot) override
    {
        ++m_writes;
        put(snapshot, !snapshot.isEmpty());
    }
    bool ownsContent() const override { return m_owned; }
    quint64 changeCount() const override { return m_changeCount; }
    bool isPasteable() const override { return m_pasteable; }

    void takeOver(const ClipboardSnapshot &content) { put(content, false); }
    void takeOverText(const QString &text) { takeOver({{{QStringLiteral("text/plain"), text.toUtf8()}}}); }
    int writeCount() const { return m_writes; }
    // Plays a compositor that bridges the clipboard: each of our writes is pasteable only once
    // bridge() took it over.
    void setBridged(bool bridged) { m_bridged = bridged; }
    void bridge()
    {
        m_pasteable = true;
        emit pasteable();
    }
    // Another application pastes: what it gets, and the served signal while the content is ours.
    std::optional<QString> serve()
    {
        if (m_owned)
            emit contentServed();
        return text();
    }

private:
    void put(const ClipboardSnapshot &content, bool owned)
    {
        m_content = content;
        m_owned = owned;
        m_pasteable = !(owned && m_bridged);
        ++m_changeCount;
        emit changed();
    }

    ClipboardSnapshot m_content;
    bool m_owned = false;
    bool m_bridged = false;
    bool m_pasteable = true;
    quint64 m_changeCount = 0;
    int m_writes = 0;
};

}  // namespace parlendo
