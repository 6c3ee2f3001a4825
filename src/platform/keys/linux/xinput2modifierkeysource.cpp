/*
 * Opens an X connection of its own, selects raw key presses and releases, and turns them into
 * modifier changes or anonymous key presses. start() selects the events, finds the synthetic
 * devices, begins listening in m_own and seeds the held keys, and only then watches the socket;
 * from there readEvents() drains the queue whenever data arrives. An event first passes the filter
 * for this process's own keys, then updates the user's held keys in m_own, and last the modifier
 * state behind the signals. A non-null m_display is what marks the source as running.
 */
#include "platform/keys/linux/xinput2modifierkeysource.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstring>

namespace parlendo {

void XInput2ModifierKeySource::DisplayClose::operator()(_XDisplay *display) const { XCloseDisplay(display); }

XInput2ModifierKeySource::XInput2ModifierKeySource(OwnKeyEvents &own, QObject *parent)
    : ModifierKeySource(parent),
      m_own(own)
{}

XInput2ModifierKeySource::~XInput2ModifierKeySource() { stop(); }

Result<void> XInput2ModifierKeySource::start()
{
    // A repeated call must not reach startListening() again, since stop() takes back only one
    // listener.
    if (isRunning())
        return {};
    m_display.reset(XOpenDisplay(nullptr));
    if (!m_display)
        return Error::make(QStringLiteral("keys.no-display"), QStringLiteral("cannot open the X display"));
    // Dropping the display makes isRunning() false, so a later stop() does not end a listening
    // that never began.
    if (Result<void> selected = selectRawKeyEvents(); !selected) {
        m_display.reset();
        return selected;
    }
    m_state = X11ModifierState(XKeysymToKeycode(m_display.get(), XStringToKeysym("XF86Fn")));
    findSyntheticDevices();
    // The round trip above put the selection in place: our events sent from now on reach us.
    m_own.startListening();
    seedHeldKeys();

    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display.get()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XInput2ModifierKeySource::readEvents);
    // Events that arrived during the round trips above already sit in Xlib's queue, where the
    // socket notifier cannot see them.
    readEvents();
    return {};
}

void XInput2ModifierKeySource::stop()
{
    // The listener count in m_own is shared, so an unpaired call, such as the destructor's after
    // an earlier stop(), would take away another source's turn.
    if (m_display)
        m_own.stopListening();
    // The notifier watches the connection's descriptor and has to go before the display closes it.
    m_notifier.reset();
    m_display.reset();
    m_state.clear();
}

Result<void> XInput2ModifierKeySource::selectRawKeyEvents()
{
    Display *display = m_display.get();
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error))
        return Error::make(QStringLiteral("keys.no-xinput2"), QStringLiteral("X server lacks XInputExtension"));
    // The call takes the version we want and writes back the server's: a 2.0 server leaves 2 and 0
    // here and fails the minor check.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
        return Error::make(QStringLiteral("keys.no-xinput2"),
                           QStringLiteral("X server offers XInput %1.%2, 2.2 needed").arg(major).arg(minor));
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    return {};
}

void XInput2ModifierKeySource::seedHeldKeys()
{
    char keys[32] = {};
    XQueryKeymap(m_display.get(), keys);
    for (unsigned keycode = 0; keycode < 256; ++keycode) {
        // The map has one bit per keycode, lowest bit first: keycode 50 is bit 2 of byte 6.
        if (!(keys[keycode / 8] & (1 << (keycode % 8))))
            continue;
        // Nothing is emitted for these keys; their flags show in the next change that is. Keys
        // other than modifiers leave m_state alone but still count in m_own.
        m_state.apply(keycode, true);
        m_own.userKey(keycode, true);
    }
}

void XInput2ModifierKeySource::findSyntheticDevices()
{
    m_syntheticDevices.clear();
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(m_display.get(), XIAllDevices, &count);
    for (int i = 0; devices && i < count; ++i) {
        if (devices[i].use == XISlaveKeyboard && std::strstr(devices[i].name, "XTEST"))
            m_syntheticDevices.push_back(devices[i].deviceid);
    }
    if (devices)
        XIFreeDeviceInfo(devices);
}

void XInput2ModifierKeySource::readEvents()
{
    // A receiver may stop the source while it handles a key, so the display is looked up anew
    // after every event and the event's data is freed before anyone hears of it.
    while (m_display && XPending(m_display.get()) > 0) {
        Display *display = m_display.get();
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        // The data is fetched last, so skipping here leaves none to free.
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(display, cookie))
            continue;
        const bool isKey = cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease;
        const bool pressed = cookie->evtype == XI_RawKeyPress;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        const unsigned keycode = isKey ? unsigned(raw->detail) : 0;
        const quint32 time = isKey ? quint32(raw->time) : 0;
        const bool synthetic = isKey
                               && std::find(m_syntheticDevices.begin(), m_syntheticDevices.end(), raw->sourceid)
                                      != m_syntheticDevices.end();
        XFreeEventData(display, cookie);
        // takeBack() uses up a note, so it is asked only about synthetic events; a press on the
        // real keyboard must not consume one.
        if (!isKey || (synthetic && m_own.takeBack(keycode, pressed)))
            continue;
        m_lastEventTime = time;
        m_own.userKey(keycode, pressed);
        // Releases of ordinary keys also go to handleKey(), where apply() turns them down
        // silently.
        if (pressed && !m_state.keyFor(keycode))
            emit keyPressed();
        else
            handleKey(keycode, pressed);
    }
}

void XInput2ModifierKeySource::handleKey(unsigned keycode, bool pressed)
{
    // Past this check the keycode is a modifier's, so keyFor() below has a value.
    if (!m_state.apply(keycode, pressed))
        return;
    emit modifiersChanged(m_state.keyFor(keycode)->keyCode, m_state.flags(capsLocked()));
}

bool XInput2ModifierKeySource::capsLocked() const
{
    XkbStateRec state{};
    if (XkbGetState(m_display.get(), XkbUseCoreKbd, &state) != Success)
        return false;
    return (state.locked_mods & LockMask) != 0;
}

}  // namespace parlendo
