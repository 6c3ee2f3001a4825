#include "platform/keyinjection/linux/xtestkeyinjector.h"

#include "platform/keyinjection/keysequence.h"

#include <algorithm>
#include <array>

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

}  // namespace

void XTestKeyInjector::DisplayClose::operator()(_XDisplay *display) const { XCloseDisplay(display); }

XTestKeyInjector::XTestKeyInjector(Scheduler &scheduler, OwnKeyEvents &own) : m_scheduler(scheduler), m_own(own) {}

XTestKeyInjector::~XTestKeyInjector()
{
    if (m_restoreTask)
        m_scheduler.cancel(*m_restoreTask);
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
    m_spare.clear();
    // From the top: the low keycodes are the ones real keyboards send.
    for (int index = count - 1; syms && index >= 0 && int(m_spare.size()) < kMaxSpareKeycodes; --index) {
        const KeySym *row = syms.get() + index * perKeycode;
        if (std::all_of(row, row + perKeycode, [](KeySym s) { return s == NoSymbol; }))
            m_spare.push_back(unsigned(minKeycode + index));
    }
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

std::optional<unsigned> XTestKeyInjector::keycodeFor(unsigned long keysym)
{
    const KeyCode keycode = XKeysymToKeycode(m_display.get(), keysym);
    // Only a key that gives the keysym with no modifier: we press no Shift or AltGr for it.
    if (keycode != 0 && XkbKeycodeToKeysym(m_display.get(), keycode, 0, 0) == keysym)
        return keycode;
    for (const auto &[spare, mapped] : m_mapped) {
        if (mapped == keysym)
            return spare;
    }
    return mapSpare(keysym);
}

std::optional<unsigned> XTestKeyInjector::mapSpare(unsigned long keysym)
{
    if (m_spare.empty())
        return std::nullopt;
    const unsigned keycode = m_spare.at(m_nextSpare++ % m_spare.size());
    // Both levels, so a Shift or Caps Lock in effect does not change the character.
    std::array<KeySym, 2> syms{keysym, keysym};
    XChangeKeyboardMapping(m_display.get(), int(keycode), int(syms.size()), syms.data(), 1);
    XSync(m_display.get(), False);
    m_mapped[keycode] = keysym;
    return keycode;
}

Result<void> XTestKeyInjector::sendChord(const std::vector<unsigned long> &keysyms)
{
    if (Result<void> ready = ensureDisplay(); !ready)
        return ready;
    std::vector<unsigned> chord;
    for (unsigned long keysym : keysyms) {
        const std::optional<unsigned> keycode = keycodeFor(keysym);
        if (!keycode)
            return Error::make(QStringLiteral("keyinjection.no-keycode"), QString::number(keysym, 16));
        chord.push_back(*keycode);
    }
    for (const KeyEvent &event : chordEvents(heldModifiers(), chord)) {
        m_own.note(event.keycode, event.press);
        XTestFakeKeyEvent(m_display.get(), event.keycode, event.press ? True : False, CurrentTime);
    }
    XSync(m_display.get(), False);
    if (!m_mapped.empty())
        scheduleRestore();
    return {};
}

Result<void> XTestKeyInjector::postPaste(PasteChord chord)
{
    if (chord == PasteChord::controlShift)
        return sendChord({XK_Control_L, XK_Shift_L, XK_v});
    return sendChord({XK_Control_L, XK_v});
}

Result<void> XTestKeyInjector::postBackspace() { return sendChord({XK_BackSpace}); }

Result<void> XTestKeyInjector::typeCharacter(const QString &character)
{
    for (char32_t codePoint : character.toUcs4()) {
        if (Result<void> sent = sendChord({keysymForCodePoint(codePoint)}); !sent)
            return sent;
    }
    return {};
}

void XTestKeyInjector::scheduleRestore()
{
    if (m_restoreTask)
        m_scheduler.cancel(*m_restoreTask);
    m_restoreTask = m_scheduler.postAfter(kKeymapRestoreDelay, m_lifetime.guarded([this] {
        m_restoreTask.reset();
        restoreKeymap();
    }));
}

void XTestKeyInjector::restoreKeymap()
{
    if (!m_display || m_mapped.empty())
        return;
    for (const auto &[keycode, keysym] : m_mapped) {
        std::array<KeySym, 2> empty{NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_display.get(), int(keycode), int(empty.size()), empty.data(), 1);
    }
    XSync(m_display.get(), False);
    m_mapped.clear();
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
