#include "platform/keyinjection/wayland/virtualkeyboardkeyinjector.h"

#include "platform/wayland/waylandconnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QElapsedTimer>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace parlendo {

namespace {

struct FixedKey {
    std::uint32_t keycode;  // xkb numbering: evdev + 8
    std::uint32_t keysym;
    const char *modifier;                      // the real modifier the key is mapped to, if any
    std::uint32_t shifted = XKB_KEY_NoSymbol;  // the keysym with Shift, for a key a chord shifts
};

// The chord keys, on the keycodes an evdev keyboard gives them. The keys of Alt, Meta, Super and
// Hyper are never pressed: they map those virtual modifiers to real ones as a layout does, since
// GTK takes a virtual modifier mapped to none as held, and Ctrl+V would reach it as
// Ctrl+Super+Hyper+Meta+V, which is bound to nothing. V has its Shift level as on a real
// keyboard: a terminal matches Ctrl+Shift+V by the shifted keysym, and takes Ctrl+Shift with a
// plain v for a ^V.
constexpr std::uint32_t kControlKeycode = 37;
constexpr std::uint32_t kShiftKeycode = 50;
constexpr std::array kFixedKeys{
    FixedKey{kControlKeycode, XKB_KEY_Control_L, "Control"},
    FixedKey{kShiftKeycode, XKB_KEY_Shift_L, "Shift"},
    FixedKey{55, XKB_KEY_v, nullptr, XKB_KEY_V},
    FixedKey{22, XKB_KEY_BackSpace, nullptr},
    FixedKey{64, XKB_KEY_Alt_L, "Mod1"},
    FixedKey{205, XKB_KEY_Meta_L, "Mod1"},
    FixedKey{133, XKB_KEY_Super_L, "Mod4"},
    FixedKey{207, XKB_KEY_Hyper_L, "Mod4"},
};
// XWayland takes no keycode above 255.
constexpr std::uint32_t kMinKeycode = 8;
constexpr std::uint32_t kMaxKeycode = 255;

struct SeatDestroy {
    void operator()(wl_seat *seat) const { wl_seat_destroy(seat); }
};
struct ManagerDestroy {
    void operator()(zwp_virtual_keyboard_manager_v1 *manager) const
    {
        zwp_virtual_keyboard_manager_v1_destroy(manager);
    }
};
struct KeyboardDestroy {
    void operator()(zwp_virtual_keyboard_v1 *keyboard) const { zwp_virtual_keyboard_v1_destroy(keyboard); }
};
struct XkbContextUnref {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
struct XkbKeymapUnref {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
struct CFree {
    void operator()(char *text) const { std::free(text); }
};
struct FdClose {
    int fd;
    ~FdClose()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::vector<unsigned> spareKeycodes()
{
    std::vector<unsigned> spares;
    // From the top, like the X11 road: the low keycodes are the ones real keyboards send.
    for (std::uint32_t keycode = kMaxKeycode; keycode > kMinKeycode; --keycode) {
        if (std::none_of(kFixedKeys.begin(), kFixedKeys.end(),
                         [&](const FixedKey &key) { return key.keycode == keycode; }))
            spares.push_back(keycode);
    }
    return spares;
}

std::string keysymName(std::uint32_t keysym)
{
    std::array<char, 64> name{};
    xkb_keysym_get_name(keysym, name.data(), name.size());
    return name.data();
}

std::string keyName(std::uint32_t keycode) { return "<I" + std::to_string(keycode) + ">"; }

// The borrowed keycodes have one level, so neither Shift nor Caps Lock changes a typed character.
std::string keymapText(const std::map<unsigned, unsigned long> &borrowed)
{
    std::map<unsigned, std::string> levels;
    for (const auto &[keycode, keysym] : borrowed)
        levels[keycode] = keysymName(std::uint32_t(keysym));
    std::string modifiers;
    for (const FixedKey &key : kFixedKeys) {
        levels[key.keycode] = keysymName(key.keysym);
        if (key.shifted != XKB_KEY_NoSymbol)
            levels[key.keycode] += ", " + keysymName(key.shifted);
        if (key.modifier)
            modifiers += "    modifier_map " + std::string(key.modifier) + " { " + keyName(key.keycode) + " };\n";
    }
    std::string codes, symbols;
    for (const auto &[keycode, keysyms] : levels) {
        codes += "    " + keyName(keycode) + " = " + std::to_string(keycode) + ";\n";
        symbols += "    key " + keyName(keycode) + " { [ " + keysyms + " ] };\n";
    }
    return "xkb_keymap {\n"
           "xkb_keycodes \"parlendo\" {\n    minimum = "
           + std::to_string(kMinKeycode) + ";\n    maximum = " + std::to_string(kMaxKeycode) + ";\n" + codes
           + "};\n"
             "xkb_types \"parlendo\" { include \"complete\" };\n"
             "xkb_compatibility \"parlendo\" { include \"complete\" };\n"
             "xkb_symbols \"parlendo\" {\n"
           + symbols + modifiers
           + "};\n"
             "};\n";
}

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

Error keymapFailed(const QString &detail) { return Error::make(QStringLiteral("keyinjection.keymap-failed"), detail); }

Error targetLeft()
{
    return Error::make(QStringLiteral("keyinjection.target-left"), QStringLiteral("the focus left the target"));
}

}  // namespace

struct VirtualKeyboardKeyInjector::Device {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<wl_seat, SeatDestroy> seat;
    std::unique_ptr<zwp_virtual_keyboard_manager_v1, ManagerDestroy> manager;
    std::unique_ptr<zwp_virtual_keyboard_v1, KeyboardDestroy> keyboard;
    std::unique_ptr<xkb_context, XkbContextUnref> xkb{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    std::uint32_t shiftMask = 0;
    std::uint32_t controlMask = 0;
    bool fresh = true;
    QElapsedTimer clock;
};

VirtualKeyboardKeyInjector::VirtualKeyboardKeyInjector(QString socket) : m_socket(std::move(socket)) {}

VirtualKeyboardKeyInjector::~VirtualKeyboardKeyInjector() = default;

Result<void> VirtualKeyboardKeyInjector::open()
{
    if (m_device && !m_device->connection->isLost())
        return {};
    close();
    Result<std::unique_ptr<WaylandConnection>> connection = WaylandConnection::open(m_socket);
    if (!connection)
        return connection.error();
    auto device = std::make_unique<Device>();
    device->connection = std::move(connection).value();
    WaylandConnection &wayland = *device->connection;
    if (!wayland.global(zwp_virtual_keyboard_manager_v1_interface.name)) {
        return Error::make(QStringLiteral("keyinjection.no-virtual-keyboard"),
                           QStringLiteral("the compositor offers no %1")
                               .arg(QLatin1String(zwp_virtual_keyboard_manager_v1_interface.name)),
                           QStringLiteral("This compositor offers no virtual keyboard, so no text can be typed "
                                          "into its windows."));
    }
    device->seat.reset(static_cast<wl_seat *>(wayland.bind(&wl_seat_interface, 1)));
    if (!device->seat)
        return Error::make(QStringLiteral("keyinjection.no-seat"), QStringLiteral("the compositor offers no seat"));
    device->manager.reset(
        static_cast<zwp_virtual_keyboard_manager_v1 *>(wayland.bind(&zwp_virtual_keyboard_manager_v1_interface, 1)));
    device->keyboard.reset(
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(device->manager.get(), device->seat.get()));
    if (!device->xkb)
        return keymapFailed(QStringLiteral("no xkb context"));
    device->clock.start();
    m_device = std::move(device);
    m_spares.reset(spareKeycodes());
    // A compositor that refuses the device (wlroots ends an unauthorised client) does it now.
    const Result<void> ready = uploadKeymap();
    if (!ready)
        close();
    return ready;
}

void VirtualKeyboardKeyInjector::close()
{
    m_device.reset();
    m_spares.reset({});
}

Result<void> VirtualKeyboardKeyInjector::uploadKeymap()
{
    const std::string text = keymapText(m_spares.borrowed());
    const std::unique_ptr<xkb_keymap, XkbKeymapUnref> keymap(xkb_keymap_new_from_string(
        m_device->xkb.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return keymapFailed(QStringLiteral("the keymap did not compile"));
    m_device->shiftMask = 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
    m_device->controlMask = 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_CTRL);
    const std::unique_ptr<char, CFree> compiled(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
    if (!compiled)
        return keymapFailed(QStringLiteral("the keymap could not be written out"));
    // The compositor maps the keymap: it travels as a file, with its terminating zero.
    const std::size_t size = std::strlen(compiled.get()) + 1;
    const FdClose file{memfd_create("parlendo-keymap", MFD_CLOEXEC)};
    if (file.fd < 0 || ::write(file.fd, compiled.get(), size) != ssize_t(size))
        return keymapFailed(
            QStringLiteral("no file for the keymap: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // libwayland sends a duplicate of the descriptor, so ours may close right after.
    zwp_virtual_keyboard_v1_keymap(m_device->keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.fd,
                                   std::uint32_t(size));
    // libwayland holds few descriptors not yet sent, and a compositor busy compiling keymaps reads
    // slowly: a text of new characters would overflow them, which ends the connection.
    return m_device->connection->roundtrip();
}

std::optional<VirtualKeyboardKeyInjector::Key> VirtualKeyboardKeyInjector::keyFor(std::uint32_t keysym, bool *remapped)
{
    for (const FixedKey &key : kFixedKeys) {
        if (key.keysym == keysym) {
            const std::uint32_t modifier = key.keycode == kControlKeycode ? m_device->controlMask
                                           : key.keycode == kShiftKeycode ? m_device->shiftMask
                                                                          : 0;
            return Key{key.keycode, modifier};
        }
    }
    const std::optional<SpareKeycodes::Lease> lease = m_spares.lease(keysym);
    if (!lease)
        return std::nullopt;
    *remapped = *remapped || lease->remap;
    return Key{lease->keycode, 0};
}

Result<void> VirtualKeyboardKeyInjector::sendChord(const std::vector<std::uint32_t> &keysyms,
                                                   const TargetCheck &onTarget)
{
    if (Result<void> ready = open(); !ready)
        return ready;
    std::vector<Key> keys;
    bool remapped = false;
    for (std::uint32_t keysym : keysyms) {
        const std::optional<Key> key = keyFor(keysym, &remapped);
        if (!key) {
            return m_device->connection->isLost()
                       ? m_device->connection->lostError()
                       : Error::make(QStringLiteral("keyinjection.no-keycode"), QString::number(keysym, 16));
        }
        keys.push_back(*key);
    }
    if (remapped) {
        if (Result<void> uploaded = uploadKeymap(); !uploaded) {
            close();
            return uploaded;
        }
    }
    if (onTarget && !onTarget())
        return targetLeft();
    if (m_sendingObserver)
        m_sendingObserver(true);
    const Result<void> sent = sendKeys(keys);
    if (m_sendingObserver)
        m_sendingObserver(false);
    return sent;
}

Result<void> VirtualKeyboardKeyInjector::sendKeys(const std::vector<Key> &keys)
{
    if (m_device->fresh) {
        sendKey(kShiftKeycode, true);
        sendKey(kShiftKeycode, false);
        m_device->fresh = false;
    }
    std::uint32_t depressed = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        sendKey(keys[i].keycode, true);
        depressed |= keys[i].modifier;
        sendModifiers(depressed);
    }
    sendKey(keys.back().keycode, true);
    sendKey(keys.back().keycode, false);
    for (std::size_t i = keys.size() - 1; i-- > 0;) {
        sendKey(keys[i].keycode, false);
        depressed &= ~keys[i].modifier;
        sendModifiers(depressed);
    }
    return m_device->connection->flush();
}

void VirtualKeyboardKeyInjector::sendKey(std::uint32_t keycode, bool press)
{
    zwp_virtual_keyboard_v1_key(m_device->keyboard.get(), std::uint32_t(m_device->clock.elapsed()),
                                keycode - kMinKeycode,
                                press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualKeyboardKeyInjector::sendModifiers(std::uint32_t depressed)
{
    zwp_virtual_keyboard_v1_modifiers(m_device->keyboard.get(), depressed, 0, 0, 0);
}

Result<void> VirtualKeyboardKeyInjector::postPaste(PasteChord chord, const TargetCheck &onTarget)
{
    if (chord == PasteChord::controlShift)
        return sendChord({XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_v}, onTarget);
    return sendChord({XKB_KEY_Control_L, XKB_KEY_v}, onTarget);
}

Result<void> VirtualKeyboardKeyInjector::postBackspace() { return sendChord({XKB_KEY_BackSpace}, {}); }

Result<void> VirtualKeyboardKeyInjector::typeCharacter(const QString &character, const TargetCheck &onTarget)
{
    for (char32_t codePoint : character.toUcs4()) {
        const std::uint32_t keysym = keysymForCodePoint(codePoint);
        if (keysym == XKB_KEY_NoSymbol) {
            return Error::make(
                QStringLiteral("keyinjection.no-keycode"),
                QStringLiteral("no keysym for U+%1").arg(std::uint32_t(codePoint), 4, 16, QLatin1Char('0')));
        }
        if (Result<void> sent = sendChord({keysym}, onTarget); !sent)
            return sent;
    }
    return {};
}

// One keymap for the whole text: every upload makes each client compile the keymap anew (XWayland
// runs xkbcomp for it), which for a text of new characters costs far more than its keys, and
// XWayland busy with a backlog of keymaps holds up the compositor too. Characters past the last
// free keycode are left for typeCharacter to report.
void VirtualKeyboardKeyInjector::startText(const QString &text)
{
    m_spares.startText();
    if (!open())
        return;
    bool remapped = false;
    for (char32_t codePoint : text.toUcs4()) {
        const std::uint32_t keysym = keysymForCodePoint(codePoint);
        if (keysym == XKB_KEY_NoSymbol || !keyFor(keysym, &remapped))
            break;
    }
    if (remapped && !uploadKeymap())
        close();
}

// Every chord releases its keys before it returns: our device holds nothing between keys.
void VirtualKeyboardKeyInjector::finishText() {}

}  // namespace parlendo
