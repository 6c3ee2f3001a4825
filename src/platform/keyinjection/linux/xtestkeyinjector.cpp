#include "platform/keyinjection/linux/xtestkeyinjector.h"

#include "platform/keyinjection/keysequence.h"

#include <QList>

#include <algorithm>
#include <array>
#include <iterator>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace parlendo {

namespace {

struct XFree_ {
    void operator()(void *data) const { XFree(data); }
};

// Locks toggle on every press, so they are never released and pressed again for our keys.
bool isLockKeysym(KeySym keysym)
{
    return keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Num_Lock || keysym == XK_Scroll_Lock;
}

// The keysym X gives a Unicode code point: Latin-1 as itself, the rest in the Unicode range.
KeySym keysymForCodePoint(char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    case U'\b':
        return XK_BackSpace;
    default:
        break;
    }
    if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff))
        return codePoint;
    return 0x01000000 | codePoint;
}

Error noDisplay()
{
    return Error::make(QStringLiteral("keyinjection.no-display"), QStringLiteral("cannot open the X display"));
}

Error targetLeft()
{
    return Error::make(QStringLiteral("keyinjection.target-left"), QStringLiteral("the focus left the target"));
}

}  // namespace

void XTestKeyInjector::DisplayClose::operator()(_XDisplay *display) const { XCloseDisplay(display); }

XTestKeyInjector::XTestKeyInjector(OwnKeyEvents &own) : m_own(own)
{
    m_own.setReleaseFollower(this, [this](unsigned keycode) { releaseOurKey(keycode); });
}

XTestKeyInjector::~XTestKeyInjector()
{
    m_own.dropReleaseFollower(this);
    restoreKeymap();
}

Result<void> XTestKeyInjector::ensureDisplay()
{
    if (m_display)
        return {};
    m_display.reset(XOpenDisplay(nullptr));
    if (!m_display)
        return noDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display.get(), &event, &error, &major, &minor)) {
        m_display.reset();
        return Error::make(QStringLiteral("keyinjection.no-xtest"));
    }
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(m_display.get(), &minKeycode, &maxKeycode);
    int perKeycode = 0;
    const int count = maxKeycode - minKeycode + 1;
    const std::unique_ptr<KeySym, XFree_> syms(
        XGetKeyboardMapping(m_display.get(), static_cast<KeyCode>(minKeycode), count, &perKeycode));
    std::vector<unsigned> spares;
    // From the top: the low keycodes are the ones real keyboards send.
    for (int index = count - 1; syms && index >= 0; --index) {
        const KeySym *row = syms.get() + index * perKeycode;
        if (std::all_of(row, row + perKeycode, [](KeySym s) { return s == NoSymbol; }))
            spares.push_back(unsigned(minKeycode + index));
    }
    m_spares.reset(std::move(spares));
    return {};
}

std::vector<unsigned> XTestKeyInjector::heldModifiers() const
{
    std::array<char, 32> keys{};
    XQueryKeymap(m_display.get(), keys.data());
    std::vector<unsigned> held;
    XModifierKeymap *map = XGetModifierMapping(m_display.get());
    if (!map)
        return held;
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        const unsigned keycode = map->modifiermap[i];
        if (keycode == 0 || !(keys[keycode / 8] & (1 << (keycode % 8))))
            continue;
        if (isLockKeysym(XkbKeycodeToKeysym(m_display.get(), KeyCode(keycode), 0, 0)))
            continue;
        if (std::find(held.begin(), held.end(), keycode) == held.end())
            held.push_back(keycode);
    }
    XFreeModifiermap(map);
    return held;
}

// After our re-press the server cannot tell whose a held key is: the key source's view can. With
// no source listening, every released key is taken for the user's.
std::vector<unsigned> XTestKeyInjector::stillHeldByUser(const std::vector<unsigned> &released) const
{
    if (!m_own.isListening())
        return released;
    std::vector<unsigned> held;
    std::copy_if(released.begin(), released.end(), std::back_inserter(held),
                 [this](unsigned keycode) { return m_own.userHolds(keycode); });
    return held;
}

std::optional<unsigned> XTestKeyInjector::keycodeFor(unsigned long keysym, bool *remapped)
{
    // A spare already carrying the keysym is leased again rather than found in the layout, so it
    // counts as taken for this text.
    const auto &borrowed = m_spares.borrowed();
    const bool onSpare = std::any_of(borrowed.begin(), borrowed.end(), [&](const auto &b) { return b.second == keysym; });
    const KeyCode keycode = onSpare ? 0 : XKeysymToKeycode(m_display.get(), keysym);
    // Only a key that gives the keysym with no modifier: we press no Shift or AltGr for it.
    // A spare is never taken for a layout key: its character may have changed since.
    if (keycode != 0 && !m_spares.isSpare(keycode) && XkbKeycodeToKeysym(m_display.get(), keycode, 0, 0) == keysym)
        return keycode;
    const std::optional<SpareKeycodes::Lease> lease = m_spares.lease(keysym);
    if (!lease)
        return std::nullopt;
    if (lease->remap) {
        // Both levels, so a Shift or Caps Lock in effect does not change the character.
        std::array<KeySym, 2> syms{keysym, keysym};
        XChangeKeyboardMapping(m_display.get(), int(lease->keycode), int(syms.size()), syms.data(), 1);
        XSync(m_display.get(), False);
        *remapped = true;
    }
    return lease->keycode;
}

Result<void> XTestKeyInjector::sendChord(const std::vector<unsigned long> &keysyms, const TargetCheck &onTarget)
{
    if (Result<void> ready = ensureDisplay(); !ready)
        return ready;
    std::vector<unsigned> chord;
    bool remapped = false;
    for (unsigned long keysym : keysyms) {
        const std::optional<unsigned> keycode = keycodeFor(keysym, &remapped);
        if (!keycode)
            return Error::make(QStringLiteral("keyinjection.no-keycode"), QString::number(keysym, 16));
        chord.push_back(*keycode);
    }
    if (remapped)
        reach(Stage::keymapChanged);
    reach(Stage::beforeKey);
    const std::optional<unsigned long> focusBefore = onTarget ? std::optional(inputFocus()) : std::nullopt;
    // Right before the events, after the round trips above: the focus may have moved meanwhile.
    if (onTarget && !onTarget())
        return targetLeft();
    reach(Stage::targetChecked);
    const std::optional<std::vector<unsigned>> released = sendWithServerHeld(chord, focusBefore);
    if (!released)
        return targetLeft();
    reach(Stage::afterChord);
    sendAll(pressAgainEvents(stillHeldByUser(*released)));
    return {};
}

// The target check asks over other connections, so the focus could still move between its answer
// and our events, and a modifier could go down between our reading of the keyboard and our chord.
// While the server serves this connection alone neither can happen: the focus is compared with the
// one seen before the check, the held modifiers are read and released, and the chord goes out.
// Gives the modifiers released, or nothing when the focus moved and no key was sent.
std::optional<std::vector<unsigned>> XTestKeyInjector::sendWithServerHeld(const std::vector<unsigned> &chord,
                                                                         std::optional<unsigned long> focusBefore)
{
    Display *display = m_display.get();
    XGrabServer(display);
    std::optional<std::vector<unsigned>> released;
    if (!focusBefore || inputFocus() == *focusBefore) {
        released = heldModifiers();
        sendAll(chordEvents(*released, chord));
    }
    XUngrabServer(display);
    XSync(display, False);
    return released;
}

void XTestKeyInjector::sendAll(const std::vector<KeyEvent> &events)
{
    for (const KeyEvent &event : events)
        send(event.keycode, event.press);
    XSync(m_display.get(), False);
}

unsigned long XTestKeyInjector::inputFocus() const
{
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(m_display.get(), &focus, &revertTo);
    return focus;
}

void XTestKeyInjector::send(unsigned keycode, bool press)
{
    m_own.note(keycode, press);
    XTestFakeKeyEvent(m_display.get(), keycode, press ? True : False, CurrentTime);
}

void XTestKeyInjector::releaseOurKey(unsigned keycode)
{
    if (!m_display)
        return;
    send(keycode, false);
    XSync(m_display.get(), False);
}

void XTestKeyInjector::reach(Stage stage)
{
    if (m_stageHook)
        m_stageHook(stage);
}

Result<void> XTestKeyInjector::postPaste(PasteChord chord, const TargetCheck &onTarget)
{
    if (chord == PasteChord::controlShift)
        return sendChord({XK_Control_L, XK_Shift_L, XK_v}, onTarget);
    return sendChord({XK_Control_L, XK_v}, onTarget);
}

Result<void> XTestKeyInjector::postBackspace() { return sendChord({XK_BackSpace}, {}); }

Result<void> XTestKeyInjector::typeCharacter(const QString &character, const TargetCheck &onTarget)
{
    for (char32_t codePoint : character.toUcs4()) {
        if (Result<void> sent = sendChord({keysymForCodePoint(codePoint)}, onTarget); !sent)
            return sent;
    }
    return {};
}

void XTestKeyInjector::startText(const QString &) { m_spares.startText(); }

void XTestKeyInjector::finishText()
{
    if (!m_display)
        return;
    for (unsigned keycode : m_own.heldOnlyByUs())
        send(keycode, false);
    XSync(m_display.get(), False);
}

void XTestKeyInjector::restoreKeymap()
{
    if (!m_display || m_spares.borrowed().empty())
        return;
    for (const auto &[keycode, keysym] : m_spares.borrowed()) {
        std::array<KeySym, 2> empty{NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_display.get(), int(keycode), int(empty.size()), empty.data(), 1);
    }
    XSync(m_display.get(), False);
    m_spares.returnAll();
}

std::optional<QString> XTestKeyInjector::focusedWindowClass()
{
    if (!ensureDisplay())
        return std::nullopt;
    Display *display = m_display.get();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The focus may sit on a child of the top-level window that carries the class.
    Window window = focus;
    while (window != 0 && window != PointerRoot) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint)) {
            const QString windowClass = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
            return windowClass;
        }
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        window = parent;
    }
    return std::nullopt;
}

}  // namespace parlendo
