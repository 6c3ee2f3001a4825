#pragma once

#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

class DefaultsStore;
class LoginItem;
class RecordingIndicators;
class UsageCountsSync;

// The user's choices, kept in the defaults store: one key per field (launchAtLogin has none; it
// mirrors the login item). The app makes one instance at start-up and hands it to everyone.
//
// Loading (in the constructor) never fails: an absent, unknown or damaged value gives the field's
// default and leaves the store as it was, except for two old values that are rewritten
// ("阿里 SenseVoice (云端)" under "asr_provider", "跟随系统" under "appearance_mode").
//
// Every setter stores the value and writes its key at once, also when the value is unchanged, and
// then runs the field's side effect (hiding the indicators for overlayIndicatorStyle, pushing the
// usage counts when iCloudSyncEnabled is set true, the login item for launchAtLogin). The change
// signal is emitted only when the value differs. Changes other code makes to the store directly
// are not seen. GUI thread only.
//
// QML sees enumerations as their raw-value texts (themePalette: "" for no palette); a text that is
// no raw value is refused with a warning and changes nothing.
class ASRSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString provider READ providerRawValue WRITE setProviderRawValue NOTIFY providerChanged)
    Q_PROPERTY(
        QString localWhisperModel READ localWhisperModel WRITE setLocalWhisperModel NOTIFY localWhisperModelChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString hotkeyType READ hotkeyTypeRawValue WRITE setHotkeyTypeRawValue NOTIFY hotkeyTypeChanged)
    Q_PROPERTY(QString appearance READ appearanceRawValue WRITE setAppearanceRawValue NOTIFY appearanceChanged)
    Q_PROPERTY(QString correctionBackend READ correctionBackendRawValue WRITE setCorrectionBackendRawValue NOTIFY
                   correctionBackendChanged)
    Q_PROPERTY(
        QString correctionModelId READ correctionModelId WRITE setCorrectionModelId NOTIFY correctionModelIdChanged)
    Q_PROPERTY(QString customDictionary READ customDictionary WRITE setCustomDictionary NOTIFY customDictionaryChanged)
    Q_PROPERTY(QStringList customDictionaryWords READ customDictionaryWords NOTIFY customDictionaryChanged)
    Q_PROPERTY(bool fillerWordRemoval READ fillerWordRemoval WRITE setFillerWordRemoval NOTIFY fillerWordRemovalChanged)
    Q_PROPERTY(bool vadEnabled READ vadEnabled WRITE setVadEnabled NOTIFY vadEnabledChanged)
    Q_PROPERTY(QString translationTargetLang READ translationTargetLang WRITE setTranslationTargetLang NOTIFY
                   translationTargetLangChanged)
    Q_PROPERTY(bool sceneAwarenessEnabled READ sceneAwarenessEnabled WRITE setSceneAwarenessEnabled NOTIFY
                   sceneAwarenessEnabledChanged)
    Q_PROPERTY(bool typewriterOutputEnabled READ typewriterOutputEnabled WRITE setTypewriterOutputEnabled NOTIFY
                   typewriterOutputEnabledChanged)
    Q_PROPERTY(
        bool punctuationEnabled READ punctuationEnabled WRITE setPunctuationEnabled NOTIFY punctuationEnabledChanged)
    Q_PROPERTY(QString overlayIndicatorStyle READ overlayIndicatorStyleRawValue WRITE setOverlayIndicatorStyleRawValue
                   NOTIFY overlayIndicatorStyleChanged)
    Q_PROPERTY(QString interfaceLanguage READ interfaceLanguageRawValue WRITE setInterfaceLanguageRawValue NOTIFY
                   interfaceLanguageChanged)
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted WRITE setOnboardingCompleted NOTIFY
                   onboardingCompletedChanged)
    Q_PROPERTY(
        qint64 onboardingLastStep READ onboardingLastStep WRITE setOnboardingLastStep NOTIFY onboardingLastStepChanged)
    Q_PROPERTY(QString themePalette READ themePaletteRawValue WRITE setThemePaletteRawValue NOTIFY themePaletteChanged)
    Q_PROPERTY(bool developerMode READ developerMode WRITE setDeveloperMode NOTIFY developerModeChanged)
    Q_PROPERTY(
        bool receiveBetaUpdates READ receiveBetaUpdates WRITE setReceiveBetaUpdates NOTIFY receiveBetaUpdatesChanged)
    Q_PROPERTY(bool translatorEnabled READ translatorEnabled WRITE setTranslatorEnabled NOTIFY translatorEnabledChanged)
    Q_PROPERTY(QString translatorHotkey READ translatorHotkeyRawValue WRITE setTranslatorHotkeyRawValue NOTIFY
                   translatorHotkeyChanged)
    Q_PROPERTY(bool translatorPanelPinned READ translatorPanelPinned WRITE setTranslatorPanelPinned NOTIFY
                   translatorPanelPinnedChanged)
    Q_PROPERTY(QString translatorSourceLang READ translatorSourceLang WRITE setTranslatorSourceLang NOTIFY
                   translatorSourceLangChanged)
    Q_PROPERTY(bool iCloudSyncEnabled READ iCloudSyncEnabled WRITE setICloudSyncEnabled NOTIFY iCloudSyncEnabledChanged)
    Q_PROPERTY(QString inputDeviceUID READ inputDeviceUID WRITE setInputDeviceUID NOTIFY inputDeviceUIDChanged)
    Q_PROPERTY(bool structuredOutputEnabled READ structuredOutputEnabled WRITE setStructuredOutputEnabled NOTIFY
                   structuredOutputEnabledChanged)
    Q_PROPERTY(QString structuredOutputPrompt READ structuredOutputPrompt WRITE setStructuredOutputPrompt NOTIFY
                   structuredOutputPromptChanged)
    Q_PROPERTY(bool structuredOutputUseCustom READ structuredOutputUseCustom WRITE setStructuredOutputUseCustom NOTIFY
                   structuredOutputUseCustomChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)

public:
    // Fn is invisible to X11, so where a stored hotkey is absent or unknown the right Control key
    // stands in.
    static constexpr HotkeyType kDefaultHotkey = HotkeyType::rightControl;

    // Loads every field from the store (see above). Registers the login item when it was never set
    // up (no entry at all); a user's "off" is kept. The references must outlive the object.
    ASRSettings(DefaultsStore &defaults, LoginItem &loginItem, RecordingIndicators &indicators,
                UsageCountsSync &usageSync, QObject *parent = nullptr);

    ASRProviderType provider() const { return m_provider; }
    QString localWhisperModel() const { return m_localWhisperModel; }
    QString language() const { return m_language; }
    HotkeyType hotkeyType() const { return m_hotkeyType; }
    AppearanceMode appearance() const { return m_appearance; }
    CorrectionBackend correctionBackend() const { return m_correctionBackend; }
    QString correctionModelId() const { return m_correctionModelId; }
    QString customDictionary() const { return m_customDictionary; }
    bool fillerWordRemoval() const { return m_fillerWordRemoval; }
    bool vadEnabled() const { return m_vadEnabled; }
    QString translationTargetLang() const { return m_translationTargetLang; }
    bool sceneAwarenessEnabled() const { return m_sceneAwarenessEnabled; }
    bool typewriterOutputEnabled() const { return m_typewriterOutputEnabled; }
    bool punctuationEnabled() const { return m_punctuationEnabled; }
    OverlayIndicatorStyle overlayIndicatorStyle() const { return m_overlayIndicatorStyle; }
    AppInterfaceLanguage interfaceLanguage() const { return m_interfaceLanguage; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    qint64 onboardingLastStep() const { return m_onboardingLastStep; }
    // No palette: the colours follow the appearance.
    std::optional<ThemePalette> themePalette() const { return m_themePalette; }
    bool developerMode() const { return m_developerMode; }
    bool receiveBetaUpdates() const { return m_receiveBetaUpdates; }
    bool translatorEnabled() const { return m_translatorEnabled; }
    TranslatorHotkeyType translatorHotkey() const { return m_translatorHotkey; }
    bool translatorPanelPinned() const { return m_translatorPanelPinned; }
    QString translatorSourceLang() const { return m_translatorSourceLang; }
    bool iCloudSyncEnabled() const { return m_iCloudSyncEnabled; }
    QString inputDeviceUID() const { return m_inputDeviceUID; }
    bool structuredOutputEnabled() const { return m_structuredOutputEnabled; }
    QString structuredOutputPrompt() const { return m_structuredOutputPrompt; }
    bool structuredOutputUseCustom() const { return m_structuredOutputUseCustom; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    // The model hub's bearer token, used when HF_TOKEN is not set; empty = none. No page edits it
    // and it is never logged (nor exposed to QML).
    QString hubAccessToken() const { return m_hubAccessToken; }

    // The dictionary's entries: one per line, trimmed, empty lines dropped; order, repeats and
    // letter case kept. Computed afresh on every call.
    QStringList customDictionaryWords() const;

    void setProvider(ASRProviderType value);
    void setLocalWhisperModel(const QString &value);
    void setLanguage(const QString &value);
    void setHotkeyType(HotkeyType value);
    void setAppearance(AppearanceMode value);
    void setCorrectionBackend(CorrectionBackend value);
    void setCorrectionModelId(const QString &value);
    void setCustomDictionary(const QString &value);
    void setFillerWordRemoval(bool value);
    void setVadEnabled(bool value);
    void setTranslationTargetLang(const QString &value);
    void setSceneAwarenessEnabled(bool value);
    void setTypewriterOutputEnabled(bool value);
    void setPunctuationEnabled(bool value);
    void setOverlayIndicatorStyle(OverlayIndicatorStyle value);
    void setInterfaceLanguage(AppInterfaceLanguage value);
    void setOnboardingCompleted(bool value);
    void setOnboardingLastStep(qint64 value);
    void setThemePalette(std::optional<ThemePalette> value);
    void setDeveloperMode(bool value);
    void setReceiveBetaUpdates(bool value);
    void setTranslatorEnabled(bool value);
    void setTranslatorHotkey(TranslatorHotkeyType value);
    void setTranslatorPanelPinned(bool value);
    void setTranslatorSourceLang(const QString &value);
    void setICloudSyncEnabled(bool value);
    void setInputDeviceUID(const QString &value);
    void setStructuredOutputEnabled(bool value);
    void setStructuredOutputPrompt(const QString &value);
    void setStructuredOutputUseCustom(bool value);
    void setHubAccessToken(const QString &value);
    // Registers or unregisters the login item every time. When that fails, prints
    // "[ParlendoAi] 开机启动设置失败: " and the error, and the field (and its change signal, emitted
    // then in any case) shows the login item's real state instead of the value that failed.
    void setLaunchAtLogin(bool value);

    // The raw-value faces of the enumerations, for QML.
    QString providerRawValue() const { return rawValue(m_provider); }
    QString hotkeyTypeRawValue() const { return rawValue(m_hotkeyType); }
    QString appearanceRawValue() const { return rawValue(m_appearance); }
    QString correctionBackendRawValue() const { return rawValue(m_correctionBackend); }
    QString overlayIndicatorStyleRawValue() const { return rawValue(m_overlayIndicatorStyle); }
    QString interfaceLanguageRawValue() const { return rawValue(m_interfaceLanguage); }
    QString themePaletteRawValue() const;
    QString translatorHotkeyRawValue() const { return rawValue(m_translatorHotkey); }
    void setProviderRawValue(const QString &text);
    void setHotkeyTypeRawValue(const QString &text);
    void setAppearanceRawValue(const QString &text);
    void setCorrectionBackendRawValue(const QString &text);
    void setOverlayIndicatorStyleRawValue(const QString &text);
    void setInterfaceLanguageRawValue(const QString &text);
    void setThemePaletteRawValue(const QString &text);
    void setTranslatorHotkeyRawValue(const QString &text);

signals:
    void providerChanged();
    void localWhisperModelChanged();
    void languageChanged();
    void hotkeyTypeChanged();
    void appearanceChanged();
    void correctionBackendChanged();
    void correctionModelIdChanged();
    void customDictionaryChanged();
    void fillerWordRemovalChanged();
    void vadEnabledChanged();
    void translationTargetLangChanged();
    void sceneAwarenessEnabledChanged();
    void typewriterOutputEnabledChanged();
    void punctuationEnabledChanged();
    void overlayIndicatorStyleChanged();
    void interfaceLanguageChanged();
    void onboardingCompletedChanged();
    void onboardingLastStepChanged();
    void themePaletteChanged();
    void developerModeChanged();
    void receiveBetaUpdatesChanged();
    void translatorEnabledChanged();
    void translatorHotkeyChanged();
    void translatorPanelPinnedChanged();
    void translatorSourceLangChanged();
    void iCloudSyncEnabledChanged();
    void inputDeviceUIDChanged();
    void structuredOutputEnabledChanged();
    void structuredOutputPromptChanged();
    void structuredOutputUseCustomChanged();
    void launchAtLoginChanged();
    void hubAccessTokenChanged();

private:
    void load();
    ASRProviderType loadProvider();
    AppearanceMode loadAppearance();
    std::optional<ThemePalette> loadThemePalette() const;
    bool loadLaunchAtLogin();
    bool loadOnboardingCompleted() const;
    QString readText(const QString &key, const QString &fallback) const;
    bool readSwitchDefaultingOn(const QString &key) const;
    QMap<QString, qint64> storedDailyCounts() const;

    // The setter protocol: store, write (and side effect), and tell observers only of a change.
    template <typename T, typename WriteStep>
    void assign(T &field, const T &value, void (ASRSettings::*changed)(), WriteStep writeStep)
    {
        const bool differs = !(field == value);
        field = value;
        writeStep();
        if (differs)
            emit(this->*changed)();
    }
    void assignText(QString &field, const QString &value, const QString &key, void (ASRSettings::*changed)());
    void assignSwitch(bool &field, bool value, const QString &key, void (ASRSettings::*changed)());
    template <typename E>
    void assignRawValue(E &field, E value, const QString &key, void (ASRSettings::*changed)());
    template <typename E, typename Setter>
    void assignFromText(const QString &text, std::optional<E> (*decode)(const QString &), Setter setter,
                        const char *property);

    DefaultsStore &m_defaults;
    LoginItem &m_loginItem;
    RecordingIndicators &m_indicators;
    UsageCountsSync &m_usageSync;

    ASRProviderType m_provider = ASRProviderType::senseVoice;
    QString m_localWhisperModel;
    QString m_language;
    HotkeyType m_hotkeyType = kDefaultHotkey;
    AppearanceMode m_appearance = AppearanceMode::light;
    CorrectionBackend m_correctionBackend = CorrectionBackend::disabled;
    QString m_correctionModelId;
    QString m_customDictionary;
    bool m_fillerWordRemoval = true;
    bool m_vadEnabled = true;
    QString m_translationTargetLang;
    bool m_sceneAwarenessEnabled = true;
    bool m_typewriterOutputEnabled = true;
    bool m_punctuationEnabled = false;
    OverlayIndicatorStyle m_overlayIndicatorStyle = OverlayIndicatorStyle::floatingRing;
    AppInterfaceLanguage m_interfaceLanguage = AppInterfaceLanguage::followSystem;
    bool m_onboardingCompleted = false;
    qint64 m_onboardingLastStep = 0;
    std::optional<ThemePalette> m_themePalette = ThemePalette::sproutling;
    bool m_developerMode = false;
    bool m_receiveBetaUpdates = false;
    bool m_translatorEnabled = true;
    TranslatorHotkeyType m_translatorHotkey = TranslatorHotkeyType::doubleCmd;
    bool m_translatorPanelPinned = false;
    QString m_translatorSourceLang;
    bool m_iCloudSyncEnabled = false;
    QString m_inputDeviceUID;
    bool m_structuredOutputEnabled = false;
    QString m_structuredOutputPrompt;
    bool m_structuredOutputUseCustom = false;
    QString m_hubAccessToken;
    bool m_launchAtLogin = false;
};

}  // namespace parlendo
