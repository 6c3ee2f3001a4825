/*
 * Relays the signals of a replaceable clipboard and keeps the change count rising across a swap.
 */
#include "platform/clipboard/sessionclipboard.h"

namespace parlendo {

SessionClipboard::SessionClipboard(std::unique_ptr<Clipboard> clipboard, QObject *parent)
    : Clipboard(parent), m_clipboard(std::move(clipboard))
{
    follow();
}

void SessionClipboard::use(std::unique_ptr<Clipboard> clipboard)
{
    // Must precede the move, while the old clipboard can still be asked: from 5, a new one at 0
    // reports 6.
    m_countBefore = changeCount() + 1;
    m_clipboard = std::move(clipboard);
    // The old connections died with their sender.
    follow();
    emit changed();
}

void SessionClipboard::follow()
{
    connect(m_clipboard.get(), &Clipboard::changed, this, &Clipboard::changed);
    connect(m_clipboard.get(), &Clipboard::contentServed, this, &Clipboard::contentServed);
    connect(m_clipboard.get(), &Clipboard::pasteable, this, &Clipboard::pasteable);
}

}  // namespace parlendo
