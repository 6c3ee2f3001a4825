// The app's services over the service graph: the real session, engines, warm-ups and indicators,
// with the shell's own pieces (localisation, colours, history) beside them. Built into parlendoai
// in place of appcomposition.cpp once src/services exists.
#include "app/appservices.h"
#include "app/controllerdictationsession.h"
#include "app/neighbours.h"
#include "correction/localllmdownloader.h"
#include "correction/modelwarmupmanager.h"
#include "indicators/indicatorrouter.h"
#include "onboarding/accessibilitytrustreader.h"
#include "onboarding/controlleronboardinghost.h"
#include "onboarding/onboardingmodel.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "recognition/localwhisperservice.h"
#include "recognition/sensevoiceservice.h"
#include "recognition/speechmodeldownloader.h"
#include "services/servicegraph.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "voiceinput/voiceinputsession.h"

#include <memory>

namespace parlendo {

namespace {

class ServiceGraphAppServices final : public AppServices {
public:
    ServiceGraphAppServices()
        : m_graph(linuxDesktopBackends()),
          m_session(m_graph.controller()),
          m_voiceInputSession(m_graph.controller()),
          m_localizer(resolvedLocale(m_graph.settings().interfaceLanguage())),
          m_colors(m_graph.settings()),
          m_trustReader(*m_graph.backends().accessibility, m_graph.scheduler()),
          m_onboardingHost(m_graph.controller(), m_graph.warmups()),
          m_onboarding(OnboardingModel::Services{m_graph.settings(), m_graph.scheduler(), *m_graph.backends().grants,
                                                 m_trustReader, m_onboardingHost, m_graph.senseVoice(),
                                                 SenseVoiceDownloader::shared(), GGUFModelDownloader::shared()})
    {
        QObject::connect(&m_graph.settings(), &ASRSettings::interfaceLanguageChanged, &m_localizer,
                         [this] { m_localizer.setLocale(resolvedLocale(m_graph.settings().interfaceLanguage())); });
    }

    void start() override { m_graph.start(); }
    bool flushDefaults() override
    {
        auto *file = dynamic_cast<JsonFileDefaultsStore *>(&m_graph.defaults());
        return !file || file->flush();
    }
    void warmupAll() override { m_graph.warmups().warmupAll(); }

    DefaultsStore &defaults() override { return m_graph.defaults(); }
    ASRSettings &settings() override { return m_graph.settings(); }
    HistoryStore &history() override
    {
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
    UsageCounter &usageCounter() override { return m_usage; }
    TranslatorPanel &translator() override { return m_translator; }
    UpdateChecker &updateChecker() override { return m_updates; }
    WhatsNewReleases &whatsNew() override { return m_whatsNew; }
    VoiceInputSession &voiceInputSession() override { return m_voiceInputSession; }
    Clipboard &clipboard() override { return *m_graph.backends().clipboard; }
    bool isWhisperModelDownloaded(const QString &modelId) override
    {
        return LocalWhisperService::isModelDownloaded(modelId);
    }
    OnboardingModel &onboarding() override { return m_onboarding; }

private:
    ServiceGraph m_graph;
    ControllerDictationSession m_session;
    ControllerVoiceInputSession m_voiceInputSession;
    Localizer m_localizer;
    ThemeColors m_colors;
    std::unique_ptr<HistoryStore> m_history;
    NoUsageCounter m_usage;
    NoTranslatorPanel m_translator;
    NoUpdateChecker m_updates;
    NoWhatsNewReleases m_whatsNew;
    ScheduledTrustReader m_trustReader;
    ControllerOnboardingHost m_onboardingHost;
    OnboardingModel m_onboarding;
};

}  // namespace

std::unique_ptr<AppServices> makeAppServices() { return std::make_unique<ServiceGraphAppServices>(); }

}  // namespace parlendo
