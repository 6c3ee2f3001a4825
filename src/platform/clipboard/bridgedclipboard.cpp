#include "platform/clipboard/bridgedclipboard.h"

namespace parlendo {

BridgedClipboard::BridgedClipboard(std::unique_ptr<Clipboard> clipboard, QObject *parent)
    : Clipboard(parent),
      m_clipboard(std::move(clipboard))
{
    connect(m_clipboard.get(), &Clipboard::changed, this, &BridgedClipboard::onChanged);
    connect(m_clipboard.get(), &Clipboard::contentServed, this, &BridgedClipboard::onServed);
}

void BridgedClipboard::setText(const QString &text)
{
    // Set first: the write's own change signal already asks.
    m_awaitingBridge = true;
    m_clipboard->setText(text);
}

void BridgedClipboard::restore(const ClipboardSnapshot &snapshot)
{
    m_awaitingBridge = !snapshot.isEmpty();
    m_clipboard->restore(snapshot);
}

void BridgedClipboard::onChanged()
{
    // Another application's content is the compositor's business, not ours to wait for.
    if (m_awaitingBridge && !m_clipboard->ownsContent()) {
        m_awaitingBridge = false;
        emit pasteable();
    }
    emit changed();
}

void BridgedClipboard::onServed()
{
    if (m_awaitingBridge) {
        m_awaitingBridge = false;
        emit pasteable();
        return;
    }
    emit contentServed();
}

}  // namespace parlendo
