#pragma once

#include "core/lifetimeguard.h"
#include "core/scheduler.h"
#include "settings/desktoproadnotices.h"
#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace parlendo {

class ASRSettings;
class Accessibility;
class DesktopRoadsModel;
class GGUFModelDownloader;
class LocalSpeechEngine;
class ModelDownloadCard;
class OnboardingHost;
class PermissionGrants;
class SpeechModelDownloader;

// The first-run onboarding's state and actions, six steps: 0 welcome, 1 permissions, 2 speech
// model, 3 hotkey, 4 personalisation, 5 completion. The app owns one for the life of the process,
// so downloads started here go on, and still write their settings, after the view is gone and
// after the finish. The view tells it when it appears and disappears (a new appearance reads the
// step, the choices, the permissions and the models afresh; running downloads keep their cards).
//
// The step is written to onboardingLastStep after every move, so a quit on step 3 reopens on
// step 3; a stored step outside 0…5 starts at 0. The interface language, hotkey and personal
// choices take effect the moment they are picked; finishOnboarding writes all six again, completes
// the onboarding and hands over to the session.
//
// Permissions: the microphone from PermissionGrants; accessibility trust read asynchronously, once
// a second while step 1 shows and whenever the application becomes active then. GUI thread; the
// services must outlive the model.
class OnboardingModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)
    Q_PROPERTY(bool showsBackButton READ showsBackButton NOTIFY currentStepChanged)
    Q_PROPERTY(bool showsBottomBar READ showsBottomBar NOTIFY currentStepChanged)
    Q_PROPERTY(bool showsSkipButton READ showsSkipButton NOTIFY navigationChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY navigationChanged)
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY permissionsChanged)
    Q_PROPERTY(bool axGranted READ axGranted NOTIFY permissionsChanged)
    Q_PROPERTY(QObject *senseVoice READ senseVoiceCard CONSTANT)
    Q_PROPERTY(QObject *correction READ correctionCard CONSTANT)
    Q_PROPERTY(QString selectedInterfaceLanguage READ selectedInterfaceLanguage WRITE setSelectedInterfaceLanguage
                   NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedHotkey READ selectedHotkey WRITE setSelectedHotkey NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedAppearance READ selectedAppearance WRITE setSelectedAppearance NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedTheme READ selectedTheme WRITE setSelectedTheme NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedIndicator READ selectedIndicator WRITE setSelectedIndicator NOTIFY choicesChanged)
    Q_PROPERTY(bool showCheckmark READ showCheckmark NOTIFY showCheckmarkChanged)
    // The checkmark's spring (response 0.5 s, damping fraction 0.6) as SpringAnimation's values.
    Q_PROPERTY(double checkmarkSpring READ checkmarkSpring CONSTANT)
    Q_PROPERTY(double checkmarkDamping READ checkmarkDamping CONSTANT)
    // Texts built here in the interface locale; they follow the language and the choices.
    Q_PROPERTY(QString localeIdentifier READ localeIdentifier NOTIFY textsChanged)
    Q_PROPERTY(QVariantList interfaceLanguageOptions READ interfaceLanguageOptions NOTIFY textsChanged)
    Q_PROPERTY(QVariantList hotkeyOptions READ hotkeyOptions NOTIFY textsChanged)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)
    Q_PROPERTY(QVariantList appearanceOptions READ appearanceOptions NOTIFY textsChanged)
    Q_PROPERTY(QVariantList themeOptions READ themeOptions NOTIFY textsChanged)
    Q_PROPERTY(QVariantList indicatorOptions READ indicatorOptions NOTIFY textsChanged)
    Q_PROPERTY(QString keyCapText READ keyCapText NOTIFY textsChanged)
    Q_PROPERTY(QString indicatorDescription READ indicatorDescription NOTIFY textsChanged)
    Q_PROPERTY(QString completeSubtitle READ completeSubtitle NOTIFY textsChanged)
    // The hotkey road with the roads model's roles while the hotkey does not work in this session
    // (the hotkey step then shows why, and the desktop shortcut to bind instead), else no row.
    Q_PROPERTY(QAbstractItemModel *hotkeyRoad READ hotkeyRoad CONSTANT)
public:
    static constexpr int kTotalSteps = 6;
    enum Step { welcome = 0, permissions = 1, speechModel = 2, hotkey = 3, personalize = 4, complete = 5 };
    static constexpr std::chrono::milliseconds kPermissionPollInterval{1000};
    static constexpr std::chrono::milliseconds kCheckmarkDelay{100};
    // The recommended correction model; its GGUF form is what runs here.
    static inline const QString kCorrectionModelId = QStringLiteral("qwen2.5-1.5b-q4");

    struct Services {
        ASRSettings &settings;
        Scheduler &scheduler;
        PermissionGrants &grants;
        const Accessibility &accessibility;  // trust read with requestTrust(), one read at a time
        OnboardingHost &host;
        const LocalSpeechEngine &senseVoiceEngine;  // the presence of its model files
        SpeechModelDownloader &senseVoiceDownloader;
        GGUFModelDownloader &correctionDownloader;
        DesktopRoadsModel &desktopRoads;
    };

    explicit OnboardingModel(Services services, QObject *parent = nullptr);
    ~OnboardingModel() override;

    int currentStep() const { return m_currentStep; }
    int totalSteps() const { return kTotalSteps; }
    bool showsBackButton() const { return m_currentStep >= permissions && showsBottomBar(); }
    bool showsBottomBar() const { return m_currentStep < kTotalSteps - 1; }
    // Only on the permissions step while neither permission is granted.
    bool showsSkipButton() const { return m_currentStep == permissions && !m_micGranted && !m_axGranted; }
    // Off only on the speech-model step until that model is on disk.
    bool nextEnabled() const;
    bool micGranted() const { return m_micGranted; }
    bool axGranted() const { return m_axGranted; }
    ModelDownloadCard &senseVoice() { return *m_senseVoice; }
    ModelDownloadCard &correction() { return *m_correction; }
    QAbstractItemModel *hotkeyRoad() { return &m_hotkeyRoad; }
    QObject *senseVoiceCard() const;
    QObject *correctionCard() const;
    bool showCheckmark() const { return m_showCheckmark; }
    double checkmarkSpring() const;
    double checkmarkDamping() const;
    bool isPolling() const { return m_pollTask.has_value(); }

    QString selectedInterfaceLanguage() const { return rawValue(m_selectedInterfaceLanguage); }
    QString selectedHotkey() const { return rawValue(m_selectedHotkey); }
    QString selectedLanguage() const { return m_selectedLanguage; }
    QString selectedAppearance() const { return rawValue(m_selectedAppearance); }
    QString selectedTheme() const { return rawValue(m_selectedTheme); }
    QString selectedIndicator() const { return rawValue(m_selectedIndicator); }
    // Each writes its setting at once when the value is a valid, different choice; anything else
    // changes nothing.
    void setSelectedInterfaceLanguage(const QString &rawValue);
    void setSelectedHotkey(const QString &rawValue);
    void setSelectedLanguage(const QString &id);
    void setSelectedAppearance(const QString &rawValue);
    void setSelectedTheme(const QString &rawValue);
    void setSelectedIndicator(const QString &rawValue);

    AppSupportedLocale locale() const;
    QString localeIdentifier() const { return rawValue(locale()); }
    // Options as {value, text} maps, in picker order.
    QVariantList interfaceLanguageOptions() const;
    QVariantList hotkeyOptions() const;
    QVariantList languageOptions() const;
    QVariantList appearanceOptions() const;
    QVariantList themeOptions() const;
    QVariantList indicatorOptions() const;
    QString keyCapText() const;
    QString indicatorDescription() const;
    QString completeSubtitle() const;
    // Every "%@" of text replaced by the label, as plain text.
    static QString withHotkeyLabel(QString text, const QString &label);

    // The view's life: a new appearance starts afresh from the settings and enters the step shown.
    Q_INVOKABLE void viewAppeared();
    Q_INVOKABLE void viewDisappeared();
    // The application became active (the user may come back from the system settings).
    Q_INVOKABLE void applicationActivated();

    Q_INVOKABLE void goNext();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void finishOnboarding();
    Q_INVOKABLE void requestMicrophone();
    Q_INVOKABLE void requestAccessibility();
    // Reads both permissions again; the trust answer comes later.
    void refreshPermissions();

signals:
    void currentStepChanged();
    void navigationChanged();
    void permissionsChanged();
    void choicesChanged();
    void showCheckmarkChanged();
    void textsChanged();

private:
    void readSettings();
    void moveTo(int step);
    void enterStep();
    void leaveStep();
    void schedulePoll();
    void stopPolling();
    void setMicGranted(bool granted);
    void setAxGranted(bool granted);
    void setShowCheckmark(bool show);
    void correctionDownloadSucceeded();

    Services m_services;
    ModelDownloadCard *m_senseVoice;
    ModelDownloadCard *m_correction;
    DesktopRoadNotices m_hotkeyRoad;
    int m_currentStep = welcome;
    bool m_viewShown = false;
    bool m_micGranted = false;
    bool m_axGranted = false;
    bool m_trustReadPending = false;
    std::optional<Scheduler::TaskId> m_pollTask;
    std::optional<Scheduler::TaskId> m_checkmarkTask;
    AppInterfaceLanguage m_selectedInterfaceLanguage = AppInterfaceLanguage::followSystem;
    HotkeyType m_selectedHotkey = HotkeyType::rightControl;
    QString m_selectedLanguage;
    AppearanceMode m_selectedAppearance = AppearanceMode::light;
    ThemePalette m_selectedTheme = ThemePalette::peachCoral;
    OverlayIndicatorStyle m_selectedIndicator = OverlayIndicatorStyle::floatingRing;
    bool m_showCheckmark = false;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
