#pragma once

#include "core/lifetimeguard.h"
#include "core/result.h"
#include "platform/speech/speechrecognition.h"
#include "session/context/sessioncontext.h"
#include "session/dispatch/recognitiondispatch.h"
#include "session/dispatch/systemspeechrecognizer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace parlendo {

class OverlayIndicatorRouter;
class Scheduler;
class SpeechAudioTap;

// The settings the system recogniser reads at each start.
class SystemSpeechSettings {
public:
    virtual ~SystemSpeechSettings() = default;

    virtual QString recognitionLanguage() const = 0;  // the stored identifier, "zh-CN", …
    virtual QStringList customDictionaryWords() const = 0;
};

// The informational alert shown when the analyzer's model is not installed. Does not block the
// caller: `dismissed` runs once the user has closed it.
struct SpeechModelAlertTexts {
    QString message;
    QString informativeText;
    QString button;
};
class SpeechModelAlert {
public:
    virtual ~SpeechModelAlert() = default;
    virtual void open(const SpeechModelAlertTexts &texts, std::function<void()> dismissed) = 0;
};

// Where recognised text goes: the final-text pipeline's interim handler and its two commits.
struct SpeechTextRoutes {
    std::function<void(const QString &text)> handleInterim;
    // Commits, then cleans up the recognition.
    std::function<void(const QString &text)> commitSpeechFinal;
    // Commits; `done` runs once the commit is over.
    std::function<void(const QString &text, std::function<void()> done)> commitFinalWithCorrection;
};

struct SystemSpeechServices {
    SpeechPlatform &platform;
    SpeechAudioTap &audio;
    SystemSpeechSettings &settings;
    OverlayIndicatorRouter &indicators;
    SpeechModelAlert &alert;
    Scheduler &scheduler;
    SpeechTextRoutes routes;
};

// The "apple" provider: recognition by the desktop's own recogniser while the user speaks. Two
// paths: the analyzer where the system has one (its model checked first, once per run; a missing
// model shows an alert and falls back), else the classic streaming recogniser. Interim text moves
// the session to recording and is written as it grows; the final text goes to the final-text
// pipeline. After the release the classic recogniser gets 2.5 s for its final text, the analyzer
// 3 s after finalising (then its last interim text is committed).
//
// Every answer of the platform is tied to the session it was started for; one of an older session
// is dropped. GUI thread only.
class SystemSpeechSession final : public QObject, public SystemSpeechRecognizer, public RecognitionDispatch {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kClassicFinishTimeout{2500};
    static constexpr std::chrono::milliseconds kAnalyzerFinishTimeout{3000};
    static constexpr double kFallbackSampleRate = 48000;

    explicit SystemSpeechSession(SystemSpeechServices services, QObject *parent = nullptr);
    ~SystemSpeechSession() override;

    // The controller is built after this object, which it holds.
    void attach(SessionContext &session) { m_controller = &session; }

    // SystemSpeechRecognizer
    bool hasAnalyzer() const override;
    void startAnalyzer() override;
    Result<void> startClassic() override;
    void endAudio() override;
    void cleanup() override;

    // RecognitionDispatch: the finish after the release (apple provider only).
    void stopAndRecognize(ASRProviderType provider, quint64 session) override;

    // Empty until the first model check of the run; false skips the analyzer from then on.
    std::optional<bool> speechAnalyzerModelReady() const { return m_modelReady; }

private:
    struct Locale;
    Locale currentLocale() const;

    // Classic path.
    void handleSpeechError(quint64 session, const QString &description);
    void handleSpeechFinal(quint64 session, const QString &text);
    void handleSpeechTimeout();

    // Analyzer path.
    void fallBack();
    void runSpeechAnalyzerSession(quint64 session, quint64 run);
    void afterModelStatus(quint64 session, quint64 run, SpeechAssetStatus status);
    void handleAnalyzerResult(const QString &text, bool isFinal);
    void handleResultsEnd();
    void handleResultsError(const QString &description);
    void finishSpeechAnalyzer(quint64 session);
    void handleSpeechAnalyzerTimeout();

    void handOffLevel(float level);
    void backToIdle();
    bool isCurrent(quint64 session) const;

    SystemSpeechServices m_services;
    QPointer<SessionContext> m_controller;
    std::unique_ptr<ClassicSpeechRecognizer> m_recognizer;
    std::unique_ptr<SpeechAnalyzer> m_analyzer;
    std::shared_ptr<AnalyzerInputStream> m_stream;
    bool m_transcriberReady = false;  // the analyzer's set-up got past the model check
    bool m_resultsEnded = false;
    QString m_finalized;
    quint64 m_analyzerRun = 0;  // raised by every clean-up: set-up answers of an older run are dropped
    std::optional<bool> m_modelReady;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
