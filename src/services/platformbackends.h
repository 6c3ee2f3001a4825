#pragma once

#include "core/scheduler.h"
#include "correction/machineinfo.h"
#include "correction/mlxruntime.h"
#include "platform/accessibility/accessibility.h"
#include "platform/appidentity/runningapplications.h"
#include "platform/audio/audiosystem.h"
#include "platform/clipboard/clipboard.h"
#include "platform/defaults/defaultsstore.h"
#include "platform/desktopsession/desktopsession.h"
#include "platform/keyinjection/keyinjector.h"
#include "platform/keys/modifierkeysource.h"
#include "platform/loginitem/loginitem.h"
#include "platform/overlay/overlaywindow.h"
#include "platform/screens/screens.h"
#include "platform/sleep/sleepnotifier.h"
#include "platform/speech/speechrecognition.h"
#include "platform/syncstore/syncedkeyvaluestore.h"
#include "session/accessibilityguide.h"
#include "session/context/permissiongrants.h"
#include "session/dispatch/modelmissingalert.h"
#include "session/dispatch/systemspeechsession.h"

#include <memory>

namespace parlendo {

// Everything of the desktop the services reach, and the dialogs they open: the real Linux
// backends in the product, doubles in tests. Every field must be set. Later fields may refer to
// earlier ones (the key injector to the scheduler, the accessibility guide to the accessibility),
// so they are declared, and destroyed, in that order.
struct PlatformBackends {
    std::unique_ptr<Scheduler> scheduler;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<ModifierKeySource> keys;
    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<KeyInjector> keyInjector;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<AudioSystem> audio;
    std::unique_ptr<SleepNotifier> sleep;
    std::unique_ptr<SpeechPlatform> speech;
    std::unique_ptr<PermissionGrants> grants;
    std::unique_ptr<RunningApplications> applications;
    std::unique_ptr<Screens> screens;
    std::unique_ptr<OverlayWindows> overlays;
    std::unique_ptr<MLXRuntime> mlx;
    std::unique_ptr<MachineInfo> machine;
    std::unique_ptr<ModelMissingAlert> modelMissingAlert;
    std::unique_ptr<AccessibilityGuide> accessibilityGuide;
    std::unique_ptr<SpeechModelAlert> speechModelAlert;
    std::unique_ptr<SyncedKeyValueStore> syncStore;  // the usage counters' shared store
    std::unique_ptr<DesktopSessionProbe> desktopSession;
};

// The product's backends: the defaults file "<config>/defaults.json", the XDG autostart entry of
// this executable, XInput2 keys, AT-SPI, XTest, the Qt clipboard, PulseAudio, logind, the desktop
// without a speech recogniser or mlx, X11 window identities, Qt screens and Qt Quick overlay
// windows, the Qt dialogs, the usage counters' store in the folder the settings name, and the
// desktop session read from the environment and the session bus. Needs a QApplication; X11, the
// accessibility bus and the sound server may be absent (each backend then reports what it lacks).
PlatformBackends linuxDesktopBackends();

}  // namespace parlendo
