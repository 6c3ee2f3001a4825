/*
 * Connects to KWin as a separate Wayland client and turns each key into one fake-input request
 * followed by a roundtrip. The constructor connects, binds the fake-input global, authenticates
 * and spends one key; if a step before that fails, it stores the reason and stops. Keys and
 * roundtrips need isReady() to be true.
 */
#include "kwinuserkeyboard.h"

#include "fake-input-client-protocol.h"
#include "platform/wayland/waylandconnection.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

namespace parlendo::test {

void KWinUserKeyboard::FakeInputDestroy::operator()(org_kde_kwin_fake_input *input) const
{
    org_kde_kwin_fake_input_destroy(input);
}

KWinUserKeyboard::KWinUserKeyboard(const QString &socket)
{
    Result<std::unique_ptr<WaylandConnection>> opened = WaylandConnection::open(socket);
    if (!opened) {
        m_failure = opened.error().logText();
        return;
    }
    m_connection = std::move(opened).value();
    m_input.reset(static_cast<org_kde_kwin_fake_input *>(m_connection->bind(&org_kde_kwin_fake_input_interface, 4)));
    if (!m_input) {
        m_failure = QStringLiteral("KWin offers no fake input");
        return;
    }
    // KWin ignores fake input from a client that has not authenticated, so this comes before the
    // first key.
    org_kde_kwin_fake_input_authenticate(m_input.get(), "keys test", "the user's keyboard");
    // A new device's first key may be lost: spend it on a key nobody watches.
    tap(KEY_F24);
}

// The proxy belongs to the connection's display, so it goes while m_connection is still open.
KWinUserKeyboard::~KWinUserKeyboard() { m_input.reset(); }

void KWinUserKeyboard::roundtrip() { (void)m_connection->roundtrip(); }

void KWinUserKeyboard::send(std::uint32_t key, bool pressed)
{
    org_kde_kwin_fake_input_keyboard_key(m_input.get(), key,
                                         pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    roundtrip();
}

}  // namespace parlendo::test
