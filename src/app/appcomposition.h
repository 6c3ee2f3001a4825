#pragma once

#include "app/appservices.h"

#include <memory>

namespace parlendo {

// The services of the running app. This composition holds the settings, the defaults file, the
// history store, the recording indicators with their router and the neighbours' stand-ins; the
// dictation session itself is composed by the service graph, and until that is wired in here the
// session is an idle stand-in that never records. GUI thread only; made once in main().
class AppComposition final : public AppServices {
public:
    AppComposition();
    ~AppComposition() override;

    void start() override;
    bool flushDefaults() override;
    void warmupAll() override;

    DefaultsStore &defaults() override;
    ASRSettings &settings() override;
    // Opened on first use, after start().
    HistoryStore &history() override;
    AppNotifier &notifier() override;
    Scheduler &scheduler() override;
    DictationSession &session() override;
    RecordingIndicators &indicators() override;
    Localizer &localizer() override;
    ThemeColors &themeColors() override;
    UsageCounter &usageCounter() override;
    TranslatorPanel &translator() override;
    UpdateChecker &updateChecker() override;
    WhatsNewReleases &whatsNew() override;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

}  // namespace parlendo
