// The app's services over the service graph: the real session, engines, warm-ups, indicators and
// usage counters, with the shell's own pieces (localisation, colours, history), the translator and
// the pages beside them.
#include "app/appservices.h"
#include "app/appupdates.h"
#include "app/chosenhotkeys.h"
#include "app/controllerdictationsession.h"
#include "app/dashboardcomposition.h"
#include "app/neighbours.h"
#include "app/pagecatalog.h"
#include "app/qmlservices.h"
#include "correction/localllmdownloader.h"
#include "correction/modelwarmupmanager.h"
#include "correction/textcorrectionservice.h"
#include "dashboard/historylistmodel.h"
#include "dashboard/historyview.h"
#include "dashboard/savefilechooser.h"
#include "dashboard/usagemetricsstore.h"
#include "indicators/indicatorrouter.h"
#include "models/laboratory.h"
#include "models/labpagemodel.h"
#include "models/labqml.h"
#include "models/modeldownloads.h"
#include "models/modelmanagerpage.h"
#include "models/reloadactivemodels.h"
#include "onboarding/controlleronboardinghost.h"
#include "onboarding/onboardingmodel.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "platform/privacy/linux/desktopprivacysettings.h"
#include "preferences/appearancepagemodel.h"
#include "preferences/desktopkeybinding.h"
#include "preferences/hotkeypagemodel.h"
#include "preferences/preferencesqml.h"
#include "preferences/settingsview.h"
#include "preferences/storagesheets.h"
#include "recognition/localwhisperservice.h"
#include "recognition/paraformerservice.h"
#include "recognition/punctuationservice.h"
#include "recognition/qwen3asrservice.h"
#include "recognition/sensevoiceservice.h"
#include "recognition/speechmodeldownloader.h"
#include "services/servicegraph.h"
#include "session/capture/soundinputgrants.h"
#include "session/context/appnotifier.h"
#include "session/voiceinputsessioncontroller.h"
#include "settings/asrsettings.h"
#include "settings/desktoproadsmodel.h"
#include "settings/desktopsessiontexts.h"
#include "settings/historystore.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "translator/translatorpanelcontroller.h"
#include "translator/translatorqml.h"
#include "translator/translatorservice.h"
#include "ui/qtaccessibilityguide.h"
#include "voiceinput/voiceinputsession.h"

#include <QCoreApplication>

#include <memory>

namespace parlendo {

namespace {

// The shell's translator port over the floating panel's controller.
class ControllerTranslatorPanel final : public TranslatorPanel {
public:
    explicit ControllerTranslatorPanel(TranslatorPanelController &controller) : m_controller(controller) {}
    void install() override { m_controller.install(); }
    void show() override { m_controller.show(); }
    void updateHotkey() override { m_controller.updateHotkey(); }

private:
    // Borrowed, so the controller must outlive this port; the app's services declare it first for
    // that reason.
    TranslatorPanelController &m_controller;
};

// The history page's models, made once the store is open; they live as long as the app. The list
// is the app's one live history list, which the dashboard's recent entries read too.
struct HistoryPageParts {
    HistoryPageParts(HistoryStore &store, HistoryListModel &list, ServiceGraph &graph)
        : view(store, list, graph.settings(), chooser, graph.scheduler())
    {}
    // Declared before the view because members are built in declaration order and the view's
    // constructor is given the chooser.
    QtSaveFileChooser chooser;
    HistoryView view;
};

// The storage sheet's job and its maker, made once the history store is open.
struct StorageParts {
    StorageParts(ServiceGraph &graph, HistoryStore &history)
        : job(StorageJob::Services{graph.settings(), history, graph.usageMetrics(),
                                   [&graph] { graph.correction().unload(); }}),
          sheets(graph.settings(), job, graph.scheduler())
    {}
    // Comes before the sheets, which are built from it. Its unload callback holds the graph by
    // reference, so the graph must outlive the job.
    StorageJob job;
    StorageSheets sheets;
};

// Owns the service graph and everything built on it, and hands them out through the AppServices
// interface. Most members stand from construction. The history store, its list and the dashboard
// are made at their first request, and the history page's parts, the laboratory and the storage
// parts are made by addPages. Objects are passed around by reference, so the order in which the
// members are declared decides what may use what, both while building and while tearing down.
class ServiceGraphAppServices final : public AppServices {
public:
    // Members are built in the order of their declarations, not of this list, and those with an
    // initialiser at their declaration take their turn in between. m_onboarding, for example, can
    // use m_microphoneGrants, which this list does not mention. A new member that needs another
    // must be declared below it.
    ServiceGraphAppServices()
        : m_graph(linuxDesktopBackends()),
          m_session(m_graph.controller()),
          m_voiceInputSession(m_graph.controller()),
          m_localizer(resolvedLocale(m_graph.settings().interfaceLanguage())),
          m_desktopRoads(m_graph.desktopSession(), *m_graph.backends().clipboard,
                         shortcutProgram(QCoreApplication::applicationFilePath())),
          m_keyBinding(*m_graph.backends().keys),
          m_colors(m_graph.settings()),
          m_translatorService(m_graph.settings(), m_graph.correction()),
          m_translatorController(TranslatorPanelController::Services{m_graph.settings(), m_graph.scheduler(),
                                                                     *m_graph.backends().keys, m_translatorService,
                                                                     *m_graph.backends().clipboard, m_graph.notifier(),
                                                                     *m_graph.backends().accessibility},
                                 translatorHooks()),
          m_translator(m_translatorController),
          m_onboardingHost(m_graph.controller(), m_graph.warmups()),
          m_onboarding(OnboardingModel::Services{m_graph.settings(), m_graph.scheduler(), m_microphoneGrants,
                                                 *m_graph.backends().accessibility, m_onboardingHost,
                                                 m_graph.senseVoice(), SenseVoiceDownloader::shared(),
                                                 GGUFModelDownloader::shared(), m_desktopRoads})
    {
        // The session's model-missing alert starts a download, then opens the models page.
        QObject::connect(&m_graph.notifier(), &AppNotifier::navigateToModelManager, &m_modelDownloads,
                         &ModelDownloads::adoptRunning);
        // A language change travels in two steps: the settings' signal sets the localizer's
        // locale, and the localizer's own signal then passes it on to the roads model. Naming the
        // receiver as context ends each connection when that receiver goes.
        QObject::connect(&m_graph.settings(), &ASRSettings::interfaceLanguageChanged, &m_localizer,
                         [this] { m_localizer.setLocale(resolvedLocale(m_graph.settings().interfaceLanguage())); });
        watchChosenHotkeys(m_graph.settings(), *m_graph.backends().keys, &m_graph.desktopSession());
        if (auto *guide = dynamic_cast<QtAccessibilityGuide *>(m_graph.backends().accessibilityGuide.get()))
            guide->useTheme(&m_colors);
        // The status views' one roads model speaks the interface language.
        m_desktopRoads.setLocale(m_localizer.locale());
        // The connection reports later changes only. The localizer got its first locale in its
        // constructor, before anyone listened, which is why the roads model is also set once by
        // hand.
        QObject::connect(&m_localizer, &Localizer::localeChanged, &m_desktopRoads,
                         [this] { m_desktopRoads.setLocale(m_localizer.locale()); });
    }

    void start() override { m_graph.start(); }
    bool flushDefaults() override
    {
        // Only the JSON file store is flushed here; with another kind of store the result is true,
        // so false means that a file flush failed.
        auto *file = dynamic_cast<JsonFileDefaultsStore *>(&m_graph.defaults());
        return !file || file->flush();
    }
    void warmupAll() override { m_graph.warmups().warmupAll(); }

    DefaultsStore &defaults() override { return m_graph.defaults(); }
    ASRSettings &settings() override { return m_graph.settings(); }
    HistoryStore &history() override
    {
        // Made at the first request, which may come from the page set-up, the history list or the
        // dashboard. Code that must not open the store as a side effect tests m_history instead of
        // calling history(), as the update's exit does.
        if (!m_history)
            m_history = std::make_unique<HistoryStore>();
        return *m_history;
    }
    AppNotifier &notifier() override { return m_graph.notifier(); }
    Scheduler &scheduler() override { return m_graph.scheduler(); }
    DictationSession &session() override { return m_session; }
    RecordingIndicators &indicators() override { return m_graph.indicators(); }
    Localizer &localizer() override { return m_localizer; }
    ThemeColors &themeColors() override { return m_colors; }
    UsageCounter &usageCounter() override { return m_graph.usageMetrics(); }
    TranslatorPanel &translator() override { return m_translator; }
    UpdateChecker &updateChecker() override { return m_updates; }
    WhatsNewReleases &whatsNew() override { return m_updates.whatsNew(); }
    QObject *updateViews() override { return &m_updates; }
    VoiceInputSession &voiceInputSession() override { return m_voiceInputSession; }
    Clipboard &clipboard() override { return *m_graph.backends().clipboard; }
    bool isWhisperModelDownloaded(const QString &modelId) override
    {
        return LocalWhisperService::isModelDownloaded(modelId);
    }
    OnboardingModel &onboarding() override { return m_onboarding; }
    DashboardPage *dashboardPage() override
    {
        // The first request can set off a chain: the dashboard asks for historyList(), which asks
        // for history(), so all three may come into being here. Later requests return the same
        // page.
        if (!m_dashboard)
            m_dashboard = std::make_unique<DashboardComposition>(DashboardComposition::Inputs{
                m_graph.controller(), *m_graph.backends().accessibility, m_desktopRoads, m_microphoneGrants,
                historyList(), m_graph.usageMetrics(), updateChecker(), m_graph.scheduler()});
        return &m_dashboard->page();
    }

    void addPages(PageCatalog &pages, ShellHooks shell) override
    {
        // The translator's openMainWindow hook, set up in the constructor, reads this when it
        // runs, so until now it had no window to open.
        m_shell = std::move(shell);
        pages.add(
            SidebarItem::translator, translatorQml(QStringLiteral("TranslatorPanelView.qml")), [this](QObject *owner) {
                return QVariantMap{{QStringLiteral("model"),
                                    QVariant::fromValue<QObject *>(m_translatorController.createPageModel(owner))}};
            });
        // Made before its page is registered and kept afterwards. The factory below therefore
        // ignores its owner and hands the same view to each show, whereas the other pages'
        // factories make a new model each time.
        m_historyPage = std::make_unique<HistoryPageParts>(history(), historyList(), m_graph);
        pages.add(
            SidebarItem::history, QUrl(QStringLiteral("qrc:/ParlendoAi/Dashboard/HistoryPage.qml")), [this](QObject *) {
                return QVariantMap{{QStringLiteral("history"), QVariant::fromValue<QObject *>(&m_historyPage->view)},
                                   {QStringLiteral("showsOwnHeader"), false}};
            });
        // Whether MLX is available is asked once, here, and holds for the laboratory's whole life;
        // the models page asks again at each show.
        m_lab =
            std::make_unique<Laboratory>(m_graph.defaults(), m_graph.settings(), m_graph.backends().mlx->isAvailable());
        pages.add(SidebarItem::laboratory, labQml(QStringLiteral("LabPage.qml")), [this](QObject *owner) {
            // The page model is new at each show, but it works on the one laboratory, which stays
            // when the page leaves.
            auto *model = new LabPageModel(*m_lab, reloadModels(), owner);
            return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject *>(model)}};
        });
        pages.add(
            SidebarItem::models, QUrl(QStringLiteral("qrc:/ParlendoAi/Models/ModelsPage.qml")), [this](QObject *owner) {
                return QVariantMap{{QStringLiteral("models"), QVariant::fromValue<QObject *>(makeModelsPage(owner))}};
            });
        pages.add(SidebarItem::settings, preferencesQml(QStringLiteral("SettingsPage.qml")), [this](QObject *owner) {
            return QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject *>(makeSettingsView(owner))}};
        });
        addPreferencePages(pages);
    }

    void prepareMainEngine(QQmlEngine &engine) override
    {
        // Set by addPages, through addPreferencePages. An engine prepared before that gets no
        // storage sheets, so addPages has to come first.
        if (m_storage)
            provideStorageSheetsToQml(engine, m_storage->sheets);
    }

private:
    // The install's exit writes what would otherwise be lost: the pending defaults, the history.
    AppUpdateChecker::Options updateOptions()
    {
        AppUpdateChecker::Options options = AppUpdateChecker::buildOptions();
        // This runs while m_updates is being built, so the callback just captures this object and
        // does its work at the exit. It tests m_history because history() would open a store
        // merely to close it. The flush's result is not used: the exit goes on either way.
        options.exitProcess = makeUpdateExit([this] {
            flushDefaults();
            if (m_history)
                m_history->close();
        });
        return options;
    }

    // What the pages that change the chosen models call after each change.
    ReloadActiveModels reloadModels()
    {
        // Each caller gets its own callback, but they all lead to the one m_modelReload.
        return [this] { m_modelReload.request(); };
    }

    HistoryListModel &historyList()
    {
        // Asking for the list also opens the history store if nothing has yet. The history page
        // and the dashboard both come through here, so whichever is first makes the list and the
        // other shares it.
        if (!m_historyList)
            m_historyList =
                std::make_unique<HistoryListModel>(history(), *m_graph.backends().clipboard, m_graph.scheduler());
        return *m_historyList;
    }

    ModelManagerPage *makeModelsPage(QObject *owner)
    {
        SpeechPlatform &speech = *m_graph.backends().speech;
        // Lives just for this call: it is made for the language now in the settings, asked whether
        // it is available, and freed on return. The page receives the resulting bool, so a
        // language changed later counts from the next show.
        const std::unique_ptr<ClassicSpeechRecognizer> recognizer =
            speech.makeRecognizer(m_graph.settings().language());
        // Recognition counts as available when the platform has a speech analyzer or the
        // recogniser says so. The pointer is tested first because makeRecognizer may give none: no
        // analyzer and no recogniser yields false.
        return new ModelManagerPage(
            ModelManagerPage::Services{m_graph.settings(), m_colors, m_modelDownloads, m_graph.senseVoice(),
                                       m_graph.paraformer(), m_graph.qwen3ASR(), m_graph.punctuation(),
                                       speech.hasSpeechAnalyzer() || (recognizer && recognizer->isAvailable()),
                                       m_graph.backends().mlx->isAvailable()},
            owner);
    }

    // The appearance and hotkey pages, each made afresh with its model, and the storage sheet's
    // job, which lives as long as the app so that a clear outlives its sheet.
    void addPreferencePages(PageCatalog &pages)
    {
        // Made before the pages are registered and outside their factories; the call to history()
        // ensures that the store is open by now.
        m_storage = std::make_unique<StorageParts>(m_graph, history());
        pages.add(SidebarItem::appearance, preferencesQml(QStringLiteral("AppearancePage.qml")),
                  [this](QObject *owner) {
                      auto *model = new AppearancePageModel(m_graph.settings(), &m_colors, owner);
                      return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject *>(model)}};
                  });
        pages.add(SidebarItem::hotkey, preferencesQml(QStringLiteral("HotkeyPage.qml")), [this](QObject *owner) {
            // The model is new at each show, while the roads and the key binding are the app's
            // shared ones, so what those have already learnt is there when the page opens.
            auto *model = new HotkeyPageModel(m_graph.settings(), m_graph.controller(), m_desktopRoads,
                                              m_keyBinding, owner);
            return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject *>(model)}};
        });
    }

    SettingsView *makeSettingsView(QObject *owner)
    {
        // The callbacks below capture this reference by reference, which binds them to the graph's
        // controller itself and not to the local name, so they stay valid after this method
        // returns.
        VoiceInputSessionController &controller = m_graph.controller();
        const QString version = QCoreApplication::applicationVersion();
        return new SettingsView(
            SettingsView::Services{m_graph.settings(), m_graph.defaults(), m_graph.audioDevices(),
                                   m_microphoneGrants, *m_graph.backends().accessibility, m_desktopRoads,
                                   m_settingsPrivacy, m_graph.scheduler(), reloadModels(),
                                   [this] { m_translator.updateHotkey(); },
                                   [&controller](const QString &line) {
                                       // onLog is looked up at each line, not when the view is
                                       // made, so a handler installed or replaced later is the one
                                       // that gets the text, and a line without a handler is
                                       // dropped.
                                       if (controller.onLog)
                                           controller.onLog(line);
                                   },
                                   [&controller] { controller.requestPermissions(); },
                                   [] { return false; },  // the desktop offers no system recogniser
                                   version.isEmpty() ? std::nullopt : std::optional<QString>(version),
                                   QStringLiteral(PARLENDO_BUILD_NUMBER)},
            owner);
    }

    // Called from the constructor's initialiser list, before m_shell and other later members
    // exist. It may therefore only store callbacks that capture this object, and must not read
    // those members itself.
    TranslatorPanelController::Hooks translatorHooks()
    {
        TranslatorPanelController::Hooks hooks;
        hooks.openMainWindow = [this] {
            if (m_shell.openMainWindow)
                m_shell.openMainWindow();
        };
        hooks.forwardLog = [this](const QString &line) {
            if (m_graph.controller().onLog)
                m_graph.controller().onLog(line);
        };
        // The translator's engine is given the same settings, localizer and colours as the app's
        // other views, so a change of language or theme reaches both. All three are declared above
        // the controller and so outlive it.
        hooks.prepareEngine = [this](QQmlEngine &engine) {
            provideToQml(engine, {&m_graph.settings(), &m_localizer, &m_colors});
        };
        return hooks;
    }

    // First of all members because nearly everything below is built from it; members are destroyed
    // in reverse order, so it also goes last.
    ServiceGraph m_graph;
    ControllerDictationSession m_session;
    ControllerVoiceInputSession m_voiceInputSession;
    Localizer m_localizer;
    DesktopRoadsModel m_desktopRoads;
    // From the start, so that the desktop's first answer reaches a hotkey page opened later.
    DesktopKeyBinding m_keyBinding;
    ThemeColors m_colors;
    // Takes its turn after the graph and before the pages' parts, so the callbacks from
    // reloadModels() find it standing.
    ActiveModelReload m_modelReload{m_graph.whisper(), m_graph.warmups(), m_graph.scheduler()};
    // Above the list, the history page, the storage parts and the dashboard, which all use the
    // store: at teardown they go first. The same order puts m_historyList above its own users.
    std::unique_ptr<HistoryStore> m_history;
    // The service, its controller and the shell's port each depend on the one before, so these
    // three must keep their order.
    TranslatorService m_translatorService;
    TranslatorPanelController m_translatorController;
    ControllerTranslatorPanel m_translator;
    std::unique_ptr<HistoryListModel> m_historyList;
    std::unique_ptr<HistoryPageParts> m_historyPage;
    std::unique_ptr<Laboratory> m_lab;
    std::unique_ptr<StorageParts> m_storage;
    DesktopPrivacySettings m_settingsPrivacy{
        [this](const QString &locale) { m_graph.controller().showAccessibilityPermissionPanel(locale); }};
    ShellHooks m_shell;
    // Needs the localizer, so it stays below it. m_history is above too, which the exit callback
    // from updateOptions() relies on.
    AppUpdates m_updates{{m_graph.scheduler(), m_graph.settings(), m_graph.defaults(), m_localizer}, updateOptions()};
    ControllerOnboardingHost m_onboardingHost;
    // What the permission views show; the session keeps the stand-in grants, so a sound server
    // that comes up after launch still finds the hotkeys installed.
    SoundInputGrants m_microphoneGrants{*m_graph.backends().audio};
    // Below the onboarding host, the microphone grants and the roads model, since its services
    // refer to all three.
    OnboardingModel m_onboarding;
    // Below the history list, the updates and the grants that it is composed from, so it is gone
    // before any of them.
    std::unique_ptr<DashboardComposition> m_dashboard;
    // The models pages' downloads, which outlive every page.
    ModelDownloads m_modelDownloads{
        ModelDownloads::Services{m_graph.settings(), m_graph.whisper(), GGUFModelDownloader::shared(),
                                 MLXModelDownloader::shared(), SenseVoiceDownloader::shared(),
                                 ParaformerDownloader::shared(), PunctuationDownloader::shared(), m_graph.qwen3ASR()}};
};

}  // namespace

// The rest of the program sees just the interface. The application object must exist before this
// call, because the constructor reads the program's file path from it.
std::unique_ptr<AppServices> makeAppServices() { return std::make_unique<ServiceGraphAppServices>(); }

}  // namespace parlendo
