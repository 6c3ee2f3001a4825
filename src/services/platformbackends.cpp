#include "services/platformbackends.h"

#include "core/paths.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "platform/accessibility/linux/x11activewindow.h"
#include "platform/appidentity/linux/kwinfrontwindow.h"
#include "platform/appidentity/linux/swayfrontwindow.h"
#include "platform/appidentity/linux/x11runningapplications.h"
#include "platform/audio/linux/pulseaudiosystem.h"
#include "platform/clipboard/bridgedclipboard.h"
#include "platform/clipboard/linux/qtclipboard.h"
#include "platform/clipboard/sessionclipboard.h"
#include "platform/clipboard/wayland/datacontrolclipboard.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "platform/desktopsession/linux/dbusdesktopsessionprobe.h"
#include "platform/keyinjection/linux/xtestkeyinjector.h"
#include "platform/keyinjection/kwin/fakeinputkeyinjector.h"
#include "platform/keyinjection/portal/portalkeyinjector.h"
#include "platform/keyinjection/sessionkeyinjector.h"
#include "platform/keyinjection/wayland/virtualkeyboardkeyinjector.h"
#include "services/sessionroads.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"
#include "platform/keys/kwin/kglobalaccelkeysource.h"
#include "platform/keys/portal/globalshortcutskeysource.h"
#include "platform/keys/sessionmodifierkeysource.h"
#include "platform/keys/sway/swaybindingkeysource.h"
#include "platform/loginitem/linux/xdgautostartloginitem.h"
#include "platform/overlay/linux/quickoverlaywindows.h"
#include "platform/screens/linux/qtscreens.h"
#include "platform/sleep/linux/logindsleepnotifier.h"
#include "platform/speech/linux/linuxspeechplatform.h"
#include "platform/syncstore/linux/folderkeyvaluestore.h"
#include "ui/qtaccessibilityguide.h"
#include "ui/qtmodelmissingalert.h"
#include "ui/qtspeechmodelalert.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace parlendo {
namespace {

SessionKeyInjector::X11WindowFocused x11WindowFocused()
{
    auto focus = std::make_shared<X11ActiveWindow>();
    return [focus] { return focus->focusedManagedWindow().has_value(); };
}

// GNOME's remote desktop portal asks the user once, at start, rather than in the middle of the
// first dictation.
std::unique_ptr<KeyInjector> portalKeys(DesktopSessionProbe &probe, DefaultsStore &defaults, Scheduler &scheduler)
{
    auto portal = std::make_unique<PortalKeyInjector>(defaults, scheduler);
    QObject::connect(portal.get(), &PortalKeyInjector::stateChanged, &probe,
                     [&probe, portal = portal.get()](PortalKeyInjector::State state) {
                         probe.updateRoad(DesktopRoad::keys, portalKeysRoad(state, portal->reason()));
                     });
    portal->start();
    return portal;
}

// A key road that connects now; one the compositor refuses is kept, since it tries again at each
// use, but the session says it does not answer.
template <typename Injector>
std::unique_ptr<KeyInjector> openedKeys(std::unique_ptr<Injector> injector, const QString &carrier,
                                        DesktopSessionProbe &probe)
{
    probe.updateRoad(DesktopRoad::keys, openedKeysRoad(injector->open(), carrier));
    return injector;
}

// KWin and wlroots pass the X11 clipboard to Wayland windows only while an X11 window has the
// focus; their data-control protocol reaches every window.
void useDataControlClipboard(SessionClipboard &clipboard, DesktopSessionProbe &probe)
{
    auto dataControl = std::make_unique<DataControlClipboard>();
    if (!dataControl->open())
        return;
    clipboard.use(std::move(dataControl));
    probe.updateRoad(DesktopRoad::clipboard, {QStringLiteral("data-control"), {}});
}

// kglobalaccel tells no device and takes either Control for the hotkey's: our paste chord must not
// count as the user's keys.
std::unique_ptr<FakeInputKeyInjector> fakeInputKeys(ModifierKeySource &hotkeys)
{
    auto fakeInput = std::make_unique<FakeInputKeyInjector>();
    fakeInput->setSendingObserver([&hotkeys](bool sending) { hotkeys.setOwnKeysSending(sending); });
    return fakeInput;
}

// sway's bindings see the virtual keyboard's keys as the user's.
std::unique_ptr<VirtualKeyboardKeyInjector> virtualKeyboardKeys(ModifierKeySource &hotkeys)
{
    auto keyboard = std::make_unique<VirtualKeyboardKeyInjector>();
    keyboard->setSendingObserver([&hotkeys](bool sending) { hotkeys.setOwnKeysSending(sending); });
    return keyboard;
}

std::unique_ptr<KeyInjector> waylandKeyRoad(DesktopFamily family, DesktopSessionProbe &probe, DefaultsStore &defaults,
                                            Scheduler &scheduler, ModifierKeySource &hotkeys)
{
    switch (family) {
    case DesktopFamily::gnome:
        return portalKeys(probe, defaults, scheduler);
    case DesktopFamily::kde:
        return openedKeys(fakeInputKeys(hotkeys), QStringLiteral("fake-input"), probe);
    case DesktopFamily::wlroots:
        return openedKeys(virtualKeyboardKeys(hotkeys), QStringLiteral("virtual-keyboard"), probe);
    case DesktopFamily::x11:
    case DesktopFamily::otherWayland:
        break;
    }
    return nullptr;
}

// Names the application in front for the Wayland key roads, which cannot tell the focused window:
// sway's app_id of it where sway answers, KWin's resource class of it once KWin told it, else the
// desktop id (or name) of the application whose window the session reports in front.
SessionKeyInjector::FrontApplication frontApplication(const QString &swaySocket, const KWinFrontWindow *kwin,
                                                      FrontWindowSource &frontWindow,
                                                      const RunningApplications &applications)
{
    const auto sway = swaySocket.isEmpty() ? nullptr : std::make_shared<SwayFrontWindow>(swaySocket, frontWindow);
    return [sway, kwin, &frontWindow, &applications]() -> std::optional<QString> {
        if (sway) {
            if (const Result<std::optional<SwayView>> view = sway->focusedView())
                return *view ? std::optional<QString>((*view)->appId) : std::nullopt;
        }
        if (const std::optional<KWinView> view = kwin ? kwin->activeView() : std::nullopt) {
            if (view->resourceClass.isEmpty())
                return std::nullopt;
            return view->resourceClass;
        }
        const std::optional<qint64> pid = frontWindow.processId();
        const std::optional<RunningApplication> app = pid ? applications.application(*pid) : std::nullopt;
        if (!app)
            return std::nullopt;
        return app->identifier.isEmpty() ? app->name : app->identifier;
    };
}

// KWin names every window in front, also one that exposes no accessibility (a terminal such as
// foot); until it has, or where it refuses the script, accessibility does. Owned by `owner`.
KWinFrontWindow *kwinFrontWindow(FrontWindowSource &fallback, QObject &owner)
{
    auto *kwin = new KWinFrontWindow(QDBusConnection::sessionBus(), fallback);
    kwin->setParent(&owner);
    if (!kwin->start()) {
        delete kwin;
        return nullptr;
    }
    return kwin;
}

// The portal's application registry takes only a connection's first portal call, and the
// remote desktop portal may already have spoken on the shared one.
std::unique_ptr<ModifierKeySource> globalShortcuts(Scheduler &scheduler)
{
    return std::make_unique<GlobalShortcutsKeySource>(
        scheduler, QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("parlendo-shortcuts")));
}

// The desktop's own shortcut roads for the hotkey, in the order they are tried.
SessionModifierKeySource::Roads waylandHotkeyRoads(DesktopFamily family, Scheduler &scheduler,
                                                   const QString &swaySocket)
{
    SessionModifierKeySource::Roads roads;
    switch (family) {
    case DesktopFamily::gnome:
        roads.push_back(globalShortcuts(scheduler));
        break;
    case DesktopFamily::kde:
        // kglobalaccel where the portal is missing (Plasma 5) or refuses.
        roads.push_back(globalShortcuts(scheduler));
        roads.push_back(std::make_unique<KGlobalAccelKeySource>());
        break;
    case DesktopFamily::wlroots:
        // Other wlroots compositors offer no way to bind keys from outside.
        if (!swaySocket.isEmpty())
            roads.push_back(std::make_unique<SwayBindingKeySource>(swaySocket));
        break;
    case DesktopFamily::otherWayland:
    case DesktopFamily::x11:
        break;
    }
    return roads;
}

// A desktop without the shortcuts portal has no hotkey road: the user is told what to bind instead.
QString hotkeyReason(const KeyBindingState &state)
{
    return state.reason == QLatin1String("no-portal") ? SessionModifierKeySource::kNoHotkeyRoad : state.reason;
}

// In a Wayland session the hotkey road is whatever the desktop's shortcut road last answered.
void enterWaylandHotkeys(SessionModifierKeySource &keys, DesktopFamily family, DesktopSessionProbe &probe,
                         Scheduler &scheduler, const QString &swaySocket)
{
    QObject::connect(&keys, &ModifierKeySource::bindingChanged, &probe, [&probe](const KeyBindingState &state) {
        probe.updateRoad(DesktopRoad::hotkey, {state.carrier, hotkeyReason(state)});
    });
    keys.enterWaylandSession(waylandHotkeyRoads(family, scheduler, swaySocket));
}

}  // namespace

PlatformBackends linuxDesktopBackends()
{
    PlatformBackends b;
    b.scheduler = std::make_unique<QtScheduler>();
    b.defaults = std::make_unique<JsonFileDefaultsStore>(AppPaths::configDir() + QStringLiteral("/defaults.json"));
    b.loginItem = std::make_unique<XdgAutostartLoginItem>(QCoreApplication::applicationFilePath());
    auto hotkeys = std::make_unique<SessionModifierKeySource>(std::make_unique<XInput2ModifierKeySource>());
    SessionModifierKeySource &sessionHotkeys = *hotkeys;
    b.keys = std::move(hotkeys);
    auto accessibility = std::make_unique<AtspiAccessibility>();
    AtspiAccessibility &atspi = *accessibility;
    b.accessibility = std::move(accessibility);
    auto keys = std::make_unique<SessionKeyInjector>(std::make_unique<XTestKeyInjector>(), x11WindowFocused());
    SessionKeyInjector &sessionKeys = *keys;
    b.keyInjector = std::move(keys);
    auto clipboard = std::make_unique<SessionClipboard>(std::make_unique<QtClipboard>());
    SessionClipboard &sessionClipboard = *clipboard;
    b.clipboard = std::move(clipboard);
    b.audio = std::make_unique<PulseAudioSystem>();
    b.sleep = std::make_unique<LogindSleepNotifier>();
    b.speech = std::make_unique<LinuxSpeechPlatform>();
    b.grants = std::make_unique<StandInPermissionGrants>();
    auto applications = std::make_unique<X11RunningApplications>();
    X11RunningApplications &x11Applications = *applications;
    b.applications = std::move(applications);
    b.screens = std::make_unique<QtScreens>();
    b.overlays = std::make_unique<QuickOverlayWindows>();
    b.mlx = std::make_unique<UnavailableMLXRuntime>();
    b.machine = std::make_unique<UnameMachineInfo>();
    b.modelMissingAlert = std::make_unique<QtModelMissingAlert>();
    b.accessibilityGuide = std::make_unique<QtAccessibilityGuide>(*b.accessibility);
    b.speechModelAlert = std::make_unique<QtSpeechModelAlert>();
    b.syncStore = std::make_unique<FolderKeyValueStore>(*b.defaults, *b.scheduler);
    auto desktopSession = std::make_unique<DBusDesktopSessionProbe>();
    const QString swaySocket = desktopSession->environment().swaySocket;
    DesktopSessionProbe &probe = *desktopSession;
    b.desktopSession = std::move(desktopSession);
    QObject::connect(&probe, &DesktopSessionProbe::known, &probe,
                     [&sessionKeys, &sessionHotkeys, &sessionClipboard, &atspi, &x11Applications, &probe, swaySocket,
                      &defaults = *b.defaults, &scheduler = *b.scheduler](const DesktopSession &session) {
                         if (session.family == DesktopFamily::x11)
                             return;
                         // X11 sees no native Wayland window: the window in front comes from AT-SPI, sway or KWin.
                         const QString sessionSway = session.family == DesktopFamily::wlroots ? swaySocket : QString();
                         atspi.followWaylandSession(sessionSway);
                         KWinFrontWindow *kwin =
                             session.family == DesktopFamily::kde ? kwinFrontWindow(atspi.frontWindow(), probe) : nullptr;
                         x11Applications.setFrontWindow(kwin ? static_cast<FrontWindowSource *>(kwin)
                                                             : &atspi.frontWindow());
                         // sway and KWin name every window; elsewhere only accessibility does.
                         const auto naming = sessionSway.isEmpty() && !kwin
                                                 ? SessionKeyInjector::FrontNaming::accessibilityOnly
                                                 : SessionKeyInjector::FrontNaming::compositor;
                         sessionKeys.enterWaylandSession(
                             waylandKeyRoad(session.family, probe, defaults, scheduler, sessionHotkeys),
                             frontApplication(sessionSway, kwin, atspi.frontWindow(), x11Applications), naming);
                         enterWaylandHotkeys(sessionHotkeys, session.family, probe, scheduler, swaySocket);
                         if (session.family == DesktopFamily::kde || session.family == DesktopFamily::wlroots)
                             useDataControlClipboard(sessionClipboard, probe);
                         // mutter hands each new X11 content to Wayland windows once it has read it.
                         if (session.family == DesktopFamily::gnome)
                             sessionClipboard.use(std::make_unique<BridgedClipboard>(std::make_unique<QtClipboard>()));
                     });
    return b;
}

}  // namespace parlendo
