#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QQmlEngine;

namespace parlendo {

class ASRSettings;
class AppNotifier;
class Clipboard;
class DashboardPage;
class DefaultsStore;
class DictationSession;
class HistoryStore;
class Localizer;
class OnboardingModel;
class PageCatalog;
class RecordingIndicators;
class Scheduler;
class ThemeColors;
class TranslatorPanel;
class UpdateChecker;
class UsageCounter;
class VoiceInputSession;
class WhatsNewReleases;

// What the shell offers the services once it runs.
struct ShellHooks {
    std::function<void()> openMainWindow;  // show, raise and activate the main window
};

// Everything the app shell reaches of the services, built once at start-up and living as long as
// the process. The product composes the real services; tests hand doubles. GUI thread only.
class AppServices {
public:
    virtual ~AppServices() = default;

    // The first start-up step: the hub token, the model-cache migration and the hub host probe,
    // which nothing waits for.
    virtual void start() = 0;
    // Writes pending defaults now; false when the file could not be written.
    virtual bool flushDefaults() = 0;
    // Starts loading the chosen recogniser and correction model in the background.
    virtual void warmupAll() = 0;

    virtual DefaultsStore &defaults() = 0;
    virtual ASRSettings &settings() = 0;
    virtual HistoryStore &history() = 0;
    virtual AppNotifier &notifier() = 0;
    virtual Scheduler &scheduler() = 0;
    virtual DictationSession &session() = 0;
    virtual RecordingIndicators &indicators() = 0;
    virtual Localizer &localizer() = 0;
    virtual ThemeColors &themeColors() = 0;
    virtual UsageCounter &usageCounter() = 0;
    virtual TranslatorPanel &translator() = 0;
    virtual UpdateChecker &updateChecker() = 0;
    virtual WhatsNewReleases &whatsNew() = 0;
    // The voice-input page's start, stop and audio level, the clipboard its copies go to, and
    // whether a Whisper model's file is present (the page's engine chip).
    virtual VoiceInputSession &voiceInputSession() = 0;
    virtual Clipboard &clipboard() = 0;
    virtual bool isWhisperModelDownloaded(const QString &modelId) = 0;
    // The first-run onboarding; lives as long as the services, so its downloads outlive the view.
    virtual OnboardingModel &onboarding() = 0;
    // The dashboard's page model, or none while the composition has no dashboard (its page is then
    // the empty one).
    virtual DashboardPage *dashboardPage() { return nullptr; }
    // The models of the update sheet, the forced-update overlay and the what's-new sheet
    // (properties sheetModel, overlayModel, whatsNewModel), or none: the sheets then show their
    // placeholders and the overlay a plain cover.
    virtual QObject *updateViews() { return nullptr; }

    // Once at start-up, after start() and before the main window is made: the pages the services
    // show in the page host, and the shell's actions they may call from then on.
    virtual void addPages(PageCatalog &pages, ShellHooks shell)
    {
        (void)pages;
        (void)shell;
    }
    // For each main-window engine, after the shared singletons: what the pages need of it beyond
    // them (the storage sheet's maker, for one).
    virtual void prepareMainEngine(QQmlEngine &engine) { (void)engine; }
};

// The services of the running app (one composition is linked into parlendoai). Made once, in main().
std::unique_ptr<AppServices> makeAppServices();

}  // namespace parlendo
