#include "services/platformbackends.h"

#include "core/paths.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "platform/appidentity/linux/x11runningapplications.h"
#include "platform/audio/linux/pulseaudiosystem.h"
#include "platform/clipboard/linux/qtclipboard.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "platform/desktopsession/linux/dbusdesktopsessionprobe.h"
#include "platform/keyinjection/linux/xtestkeyinjector.h"
#include "platform/keyinjection/sessionkeyinjector.h"
#include "platform/accessibility/linux/x11activewindow.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"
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

namespace parlendo {
namespace {

SessionKeyInjector::X11WindowFocused x11WindowFocused()
{
    auto focus = std::make_shared<X11ActiveWindow>();
    return [focus] { return focus->window().has_value(); };
}

}  // namespace

PlatformBackends linuxDesktopBackends()
{
    PlatformBackends b;
    b.scheduler = std::make_unique<QtScheduler>();
    b.defaults = std::make_unique<JsonFileDefaultsStore>(AppPaths::configDir() + QStringLiteral("/defaults.json"));
    b.loginItem = std::make_unique<XdgAutostartLoginItem>(QCoreApplication::applicationFilePath());
    b.keys = std::make_unique<XInput2ModifierKeySource>();
    b.accessibility = std::make_unique<AtspiAccessibility>();
    auto keys = std::make_unique<SessionKeyInjector>(std::make_unique<XTestKeyInjector>(), x11WindowFocused());
    SessionKeyInjector &sessionKeys = *keys;
    b.keyInjector = std::move(keys);
    b.clipboard = std::make_unique<QtClipboard>();
    b.audio = std::make_unique<PulseAudioSystem>();
    b.sleep = std::make_unique<LogindSleepNotifier>();
    b.speech = std::make_unique<LinuxSpeechPlatform>();
    b.grants = std::make_unique<StandInPermissionGrants>();
    b.applications = std::make_unique<X11RunningApplications>();
    b.screens = std::make_unique<QtScreens>();
    b.overlays = std::make_unique<QuickOverlayWindows>();
    b.mlx = std::make_unique<UnavailableMLXRuntime>();
    b.machine = std::make_unique<UnameMachineInfo>();
    b.modelMissingAlert = std::make_unique<QtModelMissingAlert>();
    b.accessibilityGuide = std::make_unique<QtAccessibilityGuide>(*b.accessibility);
    b.speechModelAlert = std::make_unique<QtSpeechModelAlert>();
    b.syncStore = std::make_unique<FolderKeyValueStore>(*b.defaults, *b.scheduler);
    b.desktopSession = std::make_unique<DBusDesktopSessionProbe>();
    QObject::connect(b.desktopSession.get(), &DesktopSessionProbe::known, b.desktopSession.get(),
                     [&sessionKeys](const DesktopSession &session) {
                         if (session.family != DesktopFamily::x11)
                             sessionKeys.enterWaylandSession(nullptr);
                     });
    return b;
}

}  // namespace parlendo
