/*
 * Builds the app's services as members of one heap block and hands them out by reference through
 * the AppServices interface. Most are made together when the composition is constructed, each from
 * the ones declared before it; the history store waits for its first request. Links that
 * constructors cannot make, from the router back to the settings and from a language change to the
 * localizer, are added once the members exist. The references stay good only as long as the
 * composition lives, and its end writes the defaults out first.
 */
#include "app/appcomposition.h"

#include "app/dictationsession.h"
#include "app/neighbours.h"
#include "core/paths.h"
#include "core/scheduler.h"
#include "hub/modelhubhost.h"
#include "indicators/floatingindicator.h"
#include "indicators/indicatorrouter.h"
#include "indicators/waverippleindicator.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "platform/loginitem/linux/xdgautostartloginitem.h"
#include "platform/overlay/linux/quickoverlaywindows.h"
#include "platform/screens/linux/qtscreens.h"
#include "session/context/appnotifier.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace parlendo {

namespace {

// Stands in for the dictation session until the service graph is composed here: it never records,
// and the shell's wiring to it is the same as to the real one.
class IdleDictationSession final : public DictationSession {
public:
    // Keeps the callbacks without calling them, so the shell hears of no change from this session.
    void setCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }
    void setSuppressScreenFloatingIndicator(bool) override {}
    void setMainWindowKeyQuery(std::function<bool()>) override {}
    void requestPermissions() override {}
    void registerSystemObservers() override {}

private:
    Callbacks m_callbacks;
};

}  // namespace

// The order of declaration matters: members are constructed from top to bottom and hold references
// to earlier ones, as settings does to defaults, loginItem, router and usageSync. They are
// destroyed in reverse, so a user goes before what it uses. A new member belongs below everything
// it takes.
struct AppComposition::Parts {
    QtScheduler scheduler;
    JsonFileDefaultsStore defaults{AppPaths::configDir() + QStringLiteral("/defaults.json")};
    XdgAutostartLoginItem loginItem{QCoreApplication::applicationFilePath()};
    QtScreens screens;
    QuickOverlayWindows overlayWindows;
    FloatingIndicator ring{overlayWindows, screens, scheduler, *QRandomGenerator::global()};
    NoGlowIndicator glow;
    NoNotchIndicator notch;
    NoBubbleIndicator bubble;
    WaveRippleIndicator ripple{overlayWindows, screens, scheduler};
    IndicatorRouter router{ring, glow, notch, bubble, ripple};
    NoUsageCountsSync usageSync;
    ASRSettings settings{defaults, loginItem, router, usageSync};
    // Reads the stored language while being constructed, so it needs settings complete; later
    // changes arrive through the connection made in the constructor.
    Localizer localizer{resolvedLocale(settings.interfaceLanguage())};
    ThemeColors colors{settings};
    AppNotifier notifier;
    std::unique_ptr<HistoryStore> history;
    IdleDictationSession session;
    NoUsageCounter usage;
    NoTranslatorPanel translator;
    NoUpdateChecker updates;
    NoWhatsNewReleases whatsNew;

    Parts()
    {
        // The settings take the router in their constructor, so the router can only learn of the
        // settings afterwards, here.
        router.setSettings(&settings);
        // With the localizer as context, the connection ends when it is destroyed, which happens
        // before the settings go. The captured this stays valid because Parts sits on the heap and
        // is not moved.
        QObject::connect(&settings, &ASRSettings::interfaceLanguageChanged, &localizer,
                         [this] { localizer.setLocale(resolvedLocale(settings.interfaceLanguage())); });
    }
};

AppComposition::AppComposition() : m(std::make_unique<Parts>()) {}

// The body runs before m is released, so the store is still whole when it is flushed. Callers that
// need the outcome use flushDefaults().
AppComposition::~AppComposition() { m->defaults.flush(); }

void AppComposition::start()
{
    // Never awaited: downloads begun before the answer use the main site.
    resolveHubHost();
}

bool AppComposition::flushDefaults() { return m->defaults.flush(); }

void AppComposition::warmupAll() {}

DefaultsStore &AppComposition::defaults() { return m->defaults; }
ASRSettings &AppComposition::settings() { return m->settings; }

// Creates the store on the first call and returns the same one from then on. Nothing guards the
// check, so calls must not overlap from several threads.
HistoryStore &AppComposition::history()
{
    if (!m->history)
        m->history = std::make_unique<HistoryStore>();
    return *m->history;
}

AppNotifier &AppComposition::notifier() { return m->notifier; }
Scheduler &AppComposition::scheduler() { return m->scheduler; }
DictationSession &AppComposition::session() { return m->session; }
RecordingIndicators &AppComposition::indicators() { return m->router; }
Localizer &AppComposition::localizer() { return m->localizer; }
ThemeColors &AppComposition::themeColors() { return m->colors; }
UsageCounter &AppComposition::usageCounter() { return m->usage; }
TranslatorPanel &AppComposition::translator() { return m->translator; }
UpdateChecker &AppComposition::updateChecker() { return m->updates; }
WhatsNewReleases &AppComposition::whatsNew() { return m->whatsNew; }

// Callers see only the interface and own the result; they must keep it longer than anything
// holding a reference from it.
std::unique_ptr<AppServices> makeAppServices() { return std::make_unique<AppComposition>(); }

}  // namespace parlendo
