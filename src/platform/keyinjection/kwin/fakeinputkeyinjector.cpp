/*
 * Types text and paste chords into the focused window through KWin's fake input protocol.
 * ensureOpen connects on first use, or again after a lost connection, and reads the seat's keymap
 * into a LayoutKeys. Characters are looked up there as evdev codes with or without Shift, and each
 * resulting chord passes through sendChord, which asks the target check, queues the key events and
 * hands them to the compositor. The connection and what hangs on it live in one Device, replaced
 * as a whole.
 */
#include "platform/keyinjection/kwin/fakeinputkeyinjector.h"

#include "fake-input-client-protocol.h"
#include "platform/keyinjection/kwin/layoutkeys.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <string>

namespace parlendo {

namespace {

// keyboard_key came with version 4.
constexpr std::uint32_t kFakeInputVersion = 4;
// wl_keyboard_release needs version 3 of the seat, and the repeat info event handled below came
// with version 4.
constexpr std::uint32_t kSeatVersion = 5;

struct SeatDestroy {
    void operator()(wl_seat *seat) const { wl_seat_destroy(seat); }
};
struct KeyboardRelease {
    void operator()(wl_keyboard *keyboard) const { wl_keyboard_release(keyboard); }
};
struct FakeInputDestroy {
    void operator()(org_kde_kwin_fake_input *input) const { org_kde_kwin_fake_input_destroy(input); }
};

// What the seat's keyboard said: its keymap's text and the layout in use.
struct KeyboardState {
    std::string keymap;
    std::uint32_t layout = 0;
    bool keymapSent = false;
};

// The descriptor belongs to the receiver, so it is closed on every path. An unknown format, a size
// of zero or a failed mapping leaves the keymap text empty, and ensureOpen then uses the default
// layout.
void onKeymap(void *data, wl_keyboard *, std::uint32_t format, int fd, std::uint32_t size)
{
    auto *state = static_cast<KeyboardState *>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            // The text ends with a terminating zero within `size`.
            state->keymap.assign(static_cast<const char *>(mapped), ::strnlen(static_cast<const char *>(mapped), size));
            ::munmap(mapped, size);
        }
    }
    state->keymapSent = true;
    ::close(fd);
}
// libwayland calls the listener's entries without a fallback, so events of no interest need a
// handler too.
void onEnter(void *, wl_keyboard *, std::uint32_t, wl_surface *, wl_array *) {}
void onLeave(void *, wl_keyboard *, std::uint32_t, wl_surface *) {}
void onKey(void *, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onModifiers(void *data, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t group)
{
    static_cast<KeyboardState *>(data)->layout = group;
}
void onRepeatInfo(void *, wl_keyboard *, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

// Line breaks and tabs are typed with their keys, Return and Tab; other code points get the keysym
// xkbcommon has for them.
std::uint32_t keysymForCodePoint(char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
    case U'\r':
        return XKB_KEY_Return;
    case U'\t':
        return XKB_KEY_Tab;
    default:
        return xkb_utf32_to_keysym(codePoint);
    }
}

Error notInLayout(char32_t codePoint)
{
    // The code point is padded to four hex digits, so é reads U+00e9.
    return Error::make(QStringLiteral("keyinjection.not-in-layout"),
                       QStringLiteral("no key gives U+%1 in the session's layout")
                           .arg(std::uint32_t(codePoint), 4, 16, QLatin1Char('0')));
}

Error targetLeft()
{
    return Error::make(QStringLiteral("keyinjection.target-left"), QStringLiteral("the focus left the target"));
}

}  // namespace

// Members are destroyed in reverse order, so the connection must stay first: the proxies below it
// send their last requests over it. The keyboard's listener keeps the address of keyboardState,
// which holds because the Device lives on the heap and only its pointer moves.
struct FakeInputKeyInjector::Device {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<org_kde_kwin_fake_input, FakeInputDestroy> input;
    std::unique_ptr<wl_seat, SeatDestroy> seat;
    std::unique_ptr<wl_keyboard, KeyboardRelease> keyboard;
    KeyboardState keyboardState;
    std::unique_ptr<LayoutKeys> layout;
    // True until the first chord has gone out over this connection.
    bool fresh = true;
};

FakeInputKeyInjector::FakeInputKeyInjector(QString socket) : m_socket(std::move(socket)) {}

FakeInputKeyInjector::~FakeInputKeyInjector() = default;

Result<void> FakeInputKeyInjector::open() { return ensureOpen(); }

// Builds the Device in a local and stores it only when every step has worked. A failure on the way
// leaves m_device empty, and the next call starts over. It waits for the compositor twice, so a
// call that has to connect takes longer than later ones.
Result<void> FakeInputKeyInjector::ensureOpen() const
{
    if (m_device && !m_device->connection->isLost())
        return {};
    m_device.reset();
    Result<std::unique_ptr<WaylandConnection>> connection = WaylandConnection::open(m_socket);
    if (!connection)
        return connection.error();
    auto device = std::make_unique<Device>();
    device->connection = std::move(connection).value();
    WaylandConnection &wayland = *device->connection;
    device->input.reset(
        static_cast<org_kde_kwin_fake_input *>(wayland.bind(&org_kde_kwin_fake_input_interface, kFakeInputVersion)));
    // The null test comes first because the version can be read only from a bound object. Either
    // failure ends in the same error code with a different detail.
    if (!device->input || org_kde_kwin_fake_input_get_version(device->input.get()) < kFakeInputVersion) {
        return Error::make(QStringLiteral("keyinjection.no-fake-input"),
                           device->input ? QStringLiteral("the compositor's fake input has no keyboard keys")
                                         : QStringLiteral("the compositor offers this program no %1")
                                               .arg(QLatin1String(org_kde_kwin_fake_input_interface.name)),
                           QStringLiteral("KWin does not let this app send keys. Install the app so that its "
                                          "desktop entry names org_kde_kwin_fake_input in "
                                          "X-KDE-Wayland-Interfaces, then start it again."));
    }
    device->seat.reset(static_cast<wl_seat *>(wayland.bind(&wl_seat_interface, kSeatVersion)));
    if (!device->seat)
        return Error::make(QStringLiteral("keyinjection.no-seat"), QStringLiteral("the compositor offers no seat"));
    org_kde_kwin_fake_input_authenticate(device->input.get(), "ParlendoAi", "Types dictated text");
    // The device counts as a keyboard once KWin has taken it, and only a seat with a keyboard
    // hands its keymap out.
    if (Result<void> answered = wayland.roundtrip(); !answered)
        return answered;
    device->keyboard.reset(wl_seat_get_keyboard(device->seat.get()));
    wl_keyboard_add_listener(device->keyboard.get(), &kKeyboardListener, &device->keyboardState);
    // The keymap and layout events are handled during this wait, so the layout can be built only
    // after it.
    if (Result<void> answered = wayland.roundtrip(); !answered)
        return answered;
    device->layout = device->keyboardState.keymap.empty()
                         ? LayoutKeys::fromDefaults()
                         : LayoutKeys::fromKeymapText(device->keyboardState.keymap, device->keyboardState.layout);
    if (!device->layout) {
        return Error::make(QStringLiteral("keyinjection.keymap-failed"),
                           QStringLiteral("the session's keymap did not compile"));
    }
    m_device = std::move(device);
    return {};
}

// Looks up every code point before anything is sent, so a character with one part missing from the
// layout fails as a whole instead of being typed in part.
Result<std::vector<FakeInputKeyInjector::Press>> FakeInputKeyInjector::pressesFor(const QString &character) const
{
    if (Result<void> ready = ensureOpen(); !ready)
        return ready.error();
    std::vector<Press> presses;
    // toUcs4 joins surrogate pairs, so an emoji is looked up as one code point rather than two
    // halves.
    for (char32_t codePoint : character.toUcs4()) {
        const std::optional<LayoutKeys::Key> key = m_device->layout->keyFor(keysymForCodePoint(codePoint));
        if (!key)
            return notInLayout(codePoint);
        presses.push_back({key->evdevCode, key->shifted});
    }
    return presses;
}

// May open the connection, and answers false when that fails.
bool FakeInputKeyInjector::canType(const QString &character) const { return pressesFor(character).ok(); }

Result<void> FakeInputKeyInjector::typeCharacter(const QString &character, const TargetCheck &onTarget)
{
    const Result<std::vector<Press>> presses = pressesFor(character);
    if (!presses)
        return presses.error();
    // Each code point is a chord of its own with its own target check. If the focus leaves between
    // two of them, the earlier ones have already been sent.
    for (const Press &press : *presses) {
        Result<void> sent = press.withShift ? sendChord({KEY_LEFTSHIFT, press.evdevCode}, onTarget)
                                            : sendChord({press.evdevCode}, onTarget);
        if (!sent)
            return sent;
    }
    return {};
}

Result<void> FakeInputKeyInjector::postPaste(PasteChord chord, const TargetCheck &onTarget)
{
    if (Result<void> ready = ensureOpen(); !ready)
        return ready;
    // The key that gives v in the user's layout: applications read the chord by its keysym.
    const std::uint32_t v = m_device->layout->keyFor(XKB_KEY_v).value_or(LayoutKeys::Key{KEY_V, false}).evdevCode;
    if (chord == PasteChord::controlShift)
        return sendChord({KEY_LEFTCTRL, KEY_LEFTSHIFT, v}, onTarget);
    return sendChord({KEY_LEFTCTRL, v}, onTarget);
}

// The empty check is skipped in sendChord, so the backspace goes to whatever has the focus.
Result<void> FakeInputKeyInjector::postBackspace() { return sendChord({KEY_BACKSPACE}, {}); }

Result<void> FakeInputKeyInjector::sendChord(const std::vector<std::uint32_t> &evdevCodes, const TargetCheck &onTarget)
{
    if (Result<void> ready = ensureOpen(); !ready)
        return ready;
    // Asked after ensureOpen, which may wait while connecting, and before any key is queued, so a
    // refusal sends nothing.
    if (onTarget && !onTarget())
        return targetLeft();
    // No return lies between the two observer calls, so each true is followed by a false even when
    // sending fails.
    if (m_sendingObserver)
        m_sendingObserver(true);
    // The first chord on a new connection is preceded by a tap of Shift alone; a reconnect brings
    // a new Device and so another tap.
    if (m_device->fresh) {
        sendKey(KEY_LEFTSHIFT, true);
        sendKey(KEY_LEFTSHIFT, false);
        m_device->fresh = false;
    }
    for (std::uint32_t code : evdevCodes)
        sendKey(code, true);
    // Released in reverse, so modifiers enclose the key: for Ctrl+Shift+V, V goes up first, then
    // Shift, then Ctrl.
    for (auto code = evdevCodes.rbegin(); code != evdevCodes.rend(); ++code)
        sendKey(*code, false);
    const Result<void> sent = handOver();
    if (m_sendingObserver)
        m_sendingObserver(false);
    return sent;
}

Result<void> FakeInputKeyInjector::handOver()
{
    // Without an observer it is enough to push the requests out. With one, the round trip waits
    // for the compositor, so that the observer's false does not come while keys are still on their
    // way.
    if (!m_sendingObserver)
        return m_device->connection->flush();
    // A slow compositor still gets the keys: only a lost connection means they did not go out.
    const Result<void> handled = m_device->connection->roundtrip();
    // A failed round trip on a connection that still stands counts as sent; an error is returned
    // only when the connection is lost as well.
    return handled || !m_device->connection->isLost() ? Result<void>() : handled;
}

// Only queues the request, which handOver sends. The code is the plain evdev one, without the
// offset of 8 that XKB keycodes carry.
void FakeInputKeyInjector::sendKey(std::uint32_t evdevCode, bool press)
{
    org_kde_kwin_fake_input_keyboard_key(m_device->input.get(), evdevCode,
                                         press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

}  // namespace parlendo
