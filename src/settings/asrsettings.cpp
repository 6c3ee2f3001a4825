/*
 * Holds the user's settings in memory and writes changes through to the defaults store. The
 * constructor fills the fields once by way of load, and the getters answer from those fields
 * without going back to the store. Typed setters pass through assign, mostly by helpers that
 * choose the stored form: text, Boolean or raw value. The text setters for enumerations decode
 * first and then call the typed setter, so both ways in share the same storing, side effects and
 * signals. Launch at login stands apart: its truth lies with the login item, which is asked
 * instead of the store.
 */
#include "asrsettings.h"

#include "core/log.h"
#include "platform/defaults/defaultsstore.h"
#include "platform/loginitem/loginitem.h"
#include "settings/dailycounts.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QtDebug>

#include <algorithm>
#include <functional>

namespace parlendo {

namespace {

// These names are the stored format. Renaming one makes the saved value read as absent, so the
// user's choice falls back to the default at the next start.
const QString kProviderKey = QStringLiteral("asr_provider");
const QString kLocalWhisperModelKey = QStringLiteral("local_whisper_model");
const QString kLanguageKey = QStringLiteral("asr_language");
const QString kHotkeyTypeKey = QStringLiteral("hotkey_type");
const QString kAppearanceKey = QStringLiteral("appearance_mode");
const QString kCorrectionBackendKey = QStringLiteral("correction_backend");
const QString kCorrectionModelIdKey = QStringLiteral("correction_model_id");
const QString kCustomDictionaryKey = QStringLiteral("custom_dictionary");
const QString kFillerWordRemovalKey = QStringLiteral("filler_word_removal");
const QString kVadEnabledKey = QStringLiteral("vad_enabled");
const QString kTranslationTargetLangKey = QStringLiteral("translation_target_lang");
const QString kSceneAwarenessEnabledKey = QStringLiteral("scene_awareness_enabled");
const QString kTypewriterOutputEnabledKey = QStringLiteral("typewriter_output_enabled");
const QString kPunctuationEnabledKey = QStringLiteral("punctuation_enabled");
const QString kOverlayIndicatorStyleKey = QStringLiteral("overlay_indicator_style");
const QString kInterfaceLanguageKey = QStringLiteral("interface_language");
const QString kThemePaletteKey = QStringLiteral("theme_palette");
const QString kInputDeviceUIDKey = QStringLiteral("input_device_uid");
const QString kDeveloperModeKey = QStringLiteral("developer_mode");
const QString kReceiveBetaUpdatesKey = QStringLiteral("receive_beta_updates");
const QString kStructuredOutputEnabledKey = QStringLiteral("structured_output_enabled");
const QString kStructuredOutputPromptKey = QStringLiteral("structured_output_prompt");
const QString kStructuredOutputUseCustomKey = QStringLiteral("structured_output_use_custom");
const QString kICloudSyncEnabledKey = QStringLiteral("icloud_sync_enabled");
const QString kTranslatorEnabledKey = QStringLiteral("translator_enabled");
const QString kTranslatorHotkeyKey = QStringLiteral("translator_hotkey");
const QString kTranslatorPanelPinnedKey = QStringLiteral("translator_panel_pinned");
const QString kTranslatorSourceLangKey = QStringLiteral("translator_source_lang");
const QString kOnboardingLastStepKey = QStringLiteral("onboarding_last_step");
const QString kOnboardingCompletedKey = QStringLiteral("onboarding_completed");
const QString kHubAccessTokenKey = QStringLiteral("hub_access_token");

// Values older versions stored, rewritten when read.
const QString kOldCloudSenseVoice = QStringLiteral("阿里 SenseVoice (云端)");
// Matched exactly against stored data in loadAppearance, so this is data and not interface text;
// translating it would stop the old value from being recognised.
const QString kOldFollowSystemAppearance = QStringLiteral("跟随系统");
// A correction model that left the catalogue; read as the default but left in the store.
const QString kRetiredCorrectionModel = QStringLiteral("gemma-4-e2b-q4");

const QString kDefaultCorrectionModel = QStringLiteral("qwen2.5-1.5b-q4");

// Only prints. The callers, loadLaunchAtLogin and setLaunchAtLogin, then ask the login item for
// its real state.
void reportLoginItemFailure(const Error &error)
{
    printLine(QStringLiteral("[ParlendoAi] 开机启动设置失败: ") + error.logText());
}

}  // namespace

// Loading assigns the fields directly and not through the setters, so it emits no change signals
// and does not write defaults back. It can still touch the outside world: old values are
// rewritten, and the login item may be registered.
ASRSettings::ASRSettings(DefaultsStore &defaults, LoginItem &loginItem, RecordingIndicators &indicators,
                         UsageCountsSync &usageSync, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_loginItem(loginItem),
      m_indicators(indicators),
      m_usageSync(usageSync)
{
    load();
}

// In this order: onboardingCompleted looks at "asr_provider" after the provider step may have
// rewritten it.
void ASRSettings::load()
{
    m_provider = loadProvider();
    m_localWhisperModel = readText(kLocalWhisperModelKey, QStringLiteral("medium-q5_0"));
    m_language = readText(kLanguageKey, QStringLiteral("zh-CN"));
    // Enumerations share one pattern: an absent key becomes an empty text, the decoder turns a
    // text it does not know into no value, and value_or supplies the default. Absent and unknown
    // therefore end alike.
    m_hotkeyType = hotkeyTypeFromRawValue(readText(kHotkeyTypeKey, {})).value_or(kDefaultHotkey);
    m_appearance = loadAppearance();
    m_correctionBackend =
        correctionBackendFromRawValue(readText(kCorrectionBackendKey, {})).value_or(CorrectionBackend::disabled);
    m_correctionModelId = readText(kCorrectionModelIdKey, kDefaultCorrectionModel);
    // The swap happens in memory only, so it is repeated at each start until setCorrectionModelId
    // writes another id.
    if (m_correctionModelId == kRetiredCorrectionModel)
        m_correctionModelId = kDefaultCorrectionModel;
    m_customDictionary = readText(kCustomDictionaryKey, QStringLiteral(""));
    // Switches that start out on need readSwitchDefaultingOn: a plain Boolean result could not
    // tell a missing key from a stored "off".
    m_fillerWordRemoval = readSwitchDefaultingOn(kFillerWordRemovalKey);
    m_vadEnabled = readSwitchDefaultingOn(kVadEnabledKey);
    m_translationTargetLang = readText(kTranslationTargetLangKey, QStringLiteral("英文"));
    m_sceneAwarenessEnabled = readSwitchDefaultingOn(kSceneAwarenessEnabledKey);
    m_typewriterOutputEnabled = readSwitchDefaultingOn(kTypewriterOutputEnabledKey);
    m_punctuationEnabled = m_defaults.boolValue(kPunctuationEnabledKey);
    // The one field here that does not come from the store; the call may also register the login
    // item.
    m_launchAtLogin = loadLaunchAtLogin();
    // This decoder and the one for the interface language are the stored-value variants, while the
    // setters for QML use the raw-value ones. Compare what each accepts before exchanging them.
    m_overlayIndicatorStyle = overlayIndicatorStyleFromStoredValue(readText(kOverlayIndicatorStyleKey, {}))
                                  .value_or(OverlayIndicatorStyle::floatingRing);
    m_interfaceLanguage = appInterfaceLanguageFromStoredValue(readText(kInterfaceLanguageKey, {}))
                              .value_or(AppInterfaceLanguage::followSystem);
    m_themePalette = loadThemePalette();
    m_inputDeviceUID = readText(kInputDeviceUIDKey, QStringLiteral("default"));
    m_developerMode = m_defaults.boolValue(kDeveloperModeKey);
    m_receiveBetaUpdates = m_defaults.boolValue(kReceiveBetaUpdatesKey);
    m_structuredOutputEnabled = m_defaults.boolValue(kStructuredOutputEnabledKey);
    m_structuredOutputPrompt = readText(kStructuredOutputPromptKey, QStringLiteral(""));
    m_structuredOutputUseCustom = m_defaults.boolValue(kStructuredOutputUseCustomKey);
    m_hubAccessToken = readText(kHubAccessTokenKey, QString());
    m_iCloudSyncEnabled = m_defaults.boolValue(kICloudSyncEnabledKey);
    m_translatorEnabled = readSwitchDefaultingOn(kTranslatorEnabledKey);
    m_translatorHotkey =
        translatorHotkeyTypeFromRawValue(readText(kTranslatorHotkeyKey, {})).value_or(TranslatorHotkeyType::doubleCmd);
    m_translatorPanelPinned = m_defaults.boolValue(kTranslatorPanelPinnedKey);
    m_translatorSourceLang = readText(kTranslatorSourceLangKey, QStringLiteral("auto"));
    m_onboardingLastStep = m_defaults.integer(kOnboardingLastStepKey);
    // Stays after loadProvider, since without its own key it is worked out from the provider's.
    m_onboardingCompleted = loadOnboardingCompleted();
}

// Only the old cloud name is rewritten. Any other unknown text also gives senseVoice but stays in
// the store untouched.
ASRProviderType ASRSettings::loadProvider()
{
    const QString stored = readText(kProviderKey, {});
    if (stored == kOldCloudSenseVoice) {  // the cloud service is gone; its local model took its place
        // Written straight to the store, as setProvider would add a change signal during loading.
        // The next start finds the new raw value and skips this branch.
        m_defaults.setString(kProviderKey, rawValue(ASRProviderType::senseVoice));
        return ASRProviderType::senseVoice;
    }
    return asrProviderTypeFromRawValue(stored).value_or(ASRProviderType::senseVoice);
}

AppearanceMode ASRSettings::loadAppearance()
{
    const QString stored = readText(kAppearanceKey, {});
    if (stored == kOldFollowSystemAppearance) {  // "follow the system" is no longer offered
        m_defaults.setString(kAppearanceKey, rawValue(AppearanceMode::light));
        return AppearanceMode::light;
    }
    // Anything but the exact raw value of dark counts as light, including an absent key and
    // damaged text.
    return stored == rawValue(AppearanceMode::dark) ? AppearanceMode::dark : AppearanceMode::light;
}

// The empty text is the stored form of "no palette"; an absent key is not.
std::optional<ThemePalette> ASRSettings::loadThemePalette() const
{
    // Read without readText because absent and empty must stay apart. An absent key gives
    // sproutling, an empty text gives no palette, and an unknown text gives sproutling again.
    const std::optional<QString> stored = m_defaults.string(kThemePaletteKey);
    if (stored && stored->isEmpty())
        return std::nullopt;
    return themePaletteFromRawValue(stored.value_or(QString())).value_or(ThemePalette::sproutling);
}

// Registers only on the first run (no entry at all): a user's "off" stays off at later starts.
bool ASRSettings::loadLaunchAtLogin()
{
    // The switch has no default branch, so a compiler can warn when a new status is added. An item
    // that still awaits approval counts as off, although an entry exists.
    switch (m_loginItem.status()) {
    case LoginItem::Status::enabled:
        return true;
    case LoginItem::Status::notRegistered:
        if (const Result<void> registered = m_loginItem.registerItem(); !registered) {
            reportLoginItemFailure(registered.error());
            // A failed registration does not prove that the item is off, so the status is asked
            // once more and decides the field.
            return m_loginItem.status() == LoginItem::Status::enabled;
        }
        return true;
    case LoginItem::Status::disabled:
    case LoginItem::Status::requiresApproval:
    case LoginItem::Status::notFound:
        break;
    }
    return false;
}

bool ASRSettings::loadOnboardingCompleted() const
{
    // A stored answer wins over the inference below: with "onboarding_completed" stored as false
    // and a provider present, the result is false. The inferred value is not written, so it is
    // worked out anew at each start until setOnboardingCompleted stores one.
    if (m_defaults.contains(kOnboardingCompletedKey))
        return m_defaults.boolValue(kOnboardingCompletedKey);
    // Older versions had no such key; whoever had chosen a recogniser had been through onboarding.
    return m_defaults.string(kProviderKey).has_value();
}

// The fallback covers only an absent key. A stored empty text comes back empty, so a field the
// user cleared is not refilled with its default.
QString ASRSettings::readText(const QString &key, const QString &fallback) const
{
    return m_defaults.string(key).value_or(fallback);
}

// Only a stored Boolean counts; anything else reads as absent, which means on.
bool ASRSettings::readSwitchDefaultingOn(const QString &key) const
{
    // The type is tested before the value. A stored integer 0 or the text "false" is no Boolean
    // and reads as on; only a real Boolean false switches the setting off.
    const QVariant stored = m_defaults.object(key);
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

// The counters' own reading: the integer entries, whatever else the dictionary holds.
QMap<QString, qint64> ASRSettings::storedDailyCounts() const { return readDailyCounts(m_defaults); }

QStringList ASRSettings::customDictionaryWords() const
{
    QStringList words;
    // With the text "  Qt \n\nqt" the three parts trim to "Qt", "" and "qt", and the result is
    // "Qt", "qt". Trimming also removes the carriage return that Windows line ends leave behind.
    // An empty dictionary splits into one empty part, which is dropped.
    for (const QString &line : m_customDictionary.split(QLatin1Char('\n'))) {
        const QString word = line.trimmed();
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

// The counterpart of setThemePaletteRawValue: no palette becomes the empty text, which that setter
// turns back into no palette.
QString ASRSettings::themePaletteRawValue() const { return m_themePalette ? rawValue(*m_themePalette) : QString(); }

// The write step captures its arguments by reference. That holds because assign runs it before
// returning; a step kept for later would need copies.
void ASRSettings::assignText(QString &field, const QString &value, const QString &key, void (ASRSettings::*changed)())
{
    assign(field, value, changed, [&] { m_defaults.setString(key, value); });
}

// The value has to reach the store as a Boolean. As text or a number, readSwitchDefaultingOn would
// read it back as on, even for false.
void ASRSettings::assignSwitch(bool &field, bool value, const QString &key, void (ASRSettings::*changed)())
{
    assign(field, value, changed, [&] { m_defaults.setBool(key, value); });
}

// Stores the enumeration's raw text and not its number, so reordering the enumerators leaves saved
// settings valid. Changing a raw text does not.
template <typename E>
void ASRSettings::assignRawValue(E &field, E value, const QString &key, void (ASRSettings::*changed)())
{
    assign(field, value, changed, [&] { m_defaults.setString(key, rawValue(value)); });
}

// The enumeration type is deduced from the decoder, which must therefore be a plain function and
// not a lambda. A decoded value goes through the typed setter, with its write and side effects. A
// refused text touches neither field nor store and emits nothing; the property name serves only
// the warning.
template <typename E, typename Setter>
void ASRSettings::assignFromText(const QString &text, std::optional<E> (*decode)(const QString &), Setter setter,
                                 const char *property)
{
    if (const std::optional<E> value = decode(text)) {
        // std::invoke accepts both a member function pointer and a callable that takes the object
        // as its first argument; setThemePaletteRawValue passes the latter.
        std::invoke(setter, this, *value);
        return;
    }
    qWarning("ASRSettings: %s cannot be \"%s\"; kept as it was", property, qUtf8Printable(text));
}

// The key written here has a second role: in a store without "onboarding_completed",
// loadOnboardingCompleted takes its presence as the sign that onboarding was done.
void ASRSettings::setProvider(ASRProviderType value)
{
    assignRawValue(m_provider, value, kProviderKey, &ASRSettings::providerChanged);
}

// Free texts such as this one are stored without any check against a list of known values.
void ASRSettings::setLocalWhisperModel(const QString &value)
{
    assignText(m_localWhisperModel, value, kLocalWhisperModelKey, &ASRSettings::localWhisperModelChanged);
}

void ASRSettings::setLanguage(const QString &value)
{
    assignText(m_language, value, kLanguageKey, &ASRSettings::languageChanged);
}

void ASRSettings::setHotkeyType(HotkeyType value)
{
    assignRawValue(m_hotkeyType, value, kHotkeyTypeKey, &ASRSettings::hotkeyTypeChanged);
}

void ASRSettings::setAppearance(AppearanceMode value)
{
    assignRawValue(m_appearance, value, kAppearanceKey, &ASRSettings::appearanceChanged);
}

void ASRSettings::setCorrectionBackend(CorrectionBackend value)
{
    assignRawValue(m_correctionBackend, value, kCorrectionBackendKey, &ASRSettings::correctionBackendChanged);
}

// Ids are not compared with the catalogue here; load is where the retired one is replaced.
void ASRSettings::setCorrectionModelId(const QString &value)
{
    assignText(m_correctionModelId, value, kCorrectionModelIdKey, &ASRSettings::correctionModelIdChanged);
}

// Keeps the text exactly as typed, blank lines included. The word list is derived from it on
// reading, which is why both properties share one change signal.
void ASRSettings::setCustomDictionary(const QString &value)
{
    assignText(m_customDictionary, value, kCustomDictionaryKey, &ASRSettings::customDictionaryChanged);
}

void ASRSettings::setFillerWordRemoval(bool value)
{
    assignSwitch(m_fillerWordRemoval, value, kFillerWordRemovalKey, &ASRSettings::fillerWordRemovalChanged);
}

void ASRSettings::setVadEnabled(bool value)
{
    assignSwitch(m_vadEnabled, value, kVadEnabledKey, &ASRSettings::vadEnabledChanged);
}

void ASRSettings::setTranslationTargetLang(const QString &value)
{
    assignText(m_translationTargetLang, value, kTranslationTargetLangKey, &ASRSettings::translationTargetLangChanged);
}

void ASRSettings::setSceneAwarenessEnabled(bool value)
{
    assignSwitch(m_sceneAwarenessEnabled, value, kSceneAwarenessEnabledKey, &ASRSettings::sceneAwarenessEnabledChanged);
}

void ASRSettings::setTypewriterOutputEnabled(bool value)
{
    assignSwitch(m_typewriterOutputEnabled, value, kTypewriterOutputEnabledKey,
                 &ASRSettings::typewriterOutputEnabledChanged);
}

void ASRSettings::setPunctuationEnabled(bool value)
{
    assignSwitch(m_punctuationEnabled, value, kPunctuationEnabledKey, &ASRSettings::punctuationEnabledChanged);
}

void ASRSettings::setOverlayIndicatorStyle(OverlayIndicatorStyle value)
{
    // The step runs before the change signal, so the indicators are already hidden when observers
    // learn of the new style. It also runs when the same style is set again.
    assign(m_overlayIndicatorStyle, value, &ASRSettings::overlayIndicatorStyleChanged, [&] {
        m_defaults.setString(kOverlayIndicatorStyleKey, rawValue(value));
        m_indicators.hideAll();  // the old style's indicator must not linger beside the new one
    });
}

void ASRSettings::setInterfaceLanguage(AppInterfaceLanguage value)
{
    assignRawValue(m_interfaceLanguage, value, kInterfaceLanguageKey, &ASRSettings::interfaceLanguageChanged);
}

// Storing false matters as well: once the key exists, the provider key no longer decides the
// answer at the next start.
void ASRSettings::setOnboardingCompleted(bool value)
{
    assignSwitch(m_onboardingCompleted, value, kOnboardingCompletedKey, &ASRSettings::onboardingCompletedChanged);
}

void ASRSettings::setOnboardingLastStep(qint64 value)
{
    // Calls assign directly, as the helpers cover texts, Booleans and enumerations but not
    // integers.
    assign(m_onboardingLastStep, value, &ASRSettings::onboardingLastStepChanged,
           [&] { m_defaults.setInteger(kOnboardingLastStepKey, value); });
}

void ASRSettings::setThemePalette(std::optional<ThemePalette> value)
{
    // No palette is written as an empty text instead of removing the key. With the key removed,
    // loadThemePalette would bring sproutling back at the next start.
    assign(m_themePalette, value, &ASRSettings::themePaletteChanged,
           [&] { m_defaults.setString(kThemePaletteKey, value ? rawValue(*value) : QString()); });
}

void ASRSettings::setDeveloperMode(bool value)
{
    assignSwitch(m_developerMode, value, kDeveloperModeKey, &ASRSettings::developerModeChanged);
}

void ASRSettings::setReceiveBetaUpdates(bool value)
{
    assignSwitch(m_receiveBetaUpdates, value, kReceiveBetaUpdatesKey, &ASRSettings::receiveBetaUpdatesChanged);
}

void ASRSettings::setTranslatorEnabled(bool value)
{
    assignSwitch(m_translatorEnabled, value, kTranslatorEnabledKey, &ASRSettings::translatorEnabledChanged);
}

void ASRSettings::setTranslatorHotkey(TranslatorHotkeyType value)
{
    assignRawValue(m_translatorHotkey, value, kTranslatorHotkeyKey, &ASRSettings::translatorHotkeyChanged);
}

void ASRSettings::setTranslatorPanelPinned(bool value)
{
    assignSwitch(m_translatorPanelPinned, value, kTranslatorPanelPinnedKey, &ASRSettings::translatorPanelPinnedChanged);
}

void ASRSettings::setTranslatorSourceLang(const QString &value)
{
    assignText(m_translatorSourceLang, value, kTranslatorSourceLangKey, &ASRSettings::translatorSourceLangChanged);
}

void ASRSettings::setICloudSyncEnabled(bool value)
{
    // The counts are read from the store at this moment and handed over before the change signal
    // goes out. Setting true while sync is already on pushes them again; setting false pushes
    // nothing.
    assign(m_iCloudSyncEnabled, value, &ASRSettings::iCloudSyncEnabledChanged, [&] {
        m_defaults.setBool(kICloudSyncEnabledKey, value);
        if (value)
            m_usageSync.pushOnSwitchingOn(storedDailyCounts());
    });
}

void ASRSettings::setInputDeviceUID(const QString &value)
{
    assignText(m_inputDeviceUID, value, kInputDeviceUIDKey, &ASRSettings::inputDeviceUIDChanged);
}

void ASRSettings::setHubAccessToken(const QString &value)
{
    assignText(m_hubAccessToken, value, kHubAccessTokenKey, &ASRSettings::hubAccessTokenChanged);
}

void ASRSettings::setStructuredOutputEnabled(bool value)
{
    assignSwitch(m_structuredOutputEnabled, value, kStructuredOutputEnabledKey,
                 &ASRSettings::structuredOutputEnabledChanged);
}

void ASRSettings::setStructuredOutputPrompt(const QString &value)
{
    assignText(m_structuredOutputPrompt, value, kStructuredOutputPromptKey,
               &ASRSettings::structuredOutputPromptChanged);
}

void ASRSettings::setStructuredOutputUseCustom(bool value)
{
    assignSwitch(m_structuredOutputUseCustom, value, kStructuredOutputUseCustomKey,
                 &ASRSettings::structuredOutputUseCustomChanged);
}

// The system is asked first and the field follows the outcome, the reverse of the other setters,
// because registration can fail.
void ASRSettings::setLaunchAtLogin(bool value)
{
    const Result<void> done = value ? m_loginItem.registerItem() : m_loginItem.unregisterItem();
    if (done) {
        // The write step is empty since the login item itself keeps this state. Assigning still
        // limits the signal to a real change.
        assign(m_launchAtLogin, value, &ASRSettings::launchAtLoginChanged, [] {});
        return;
    }
    reportLoginItemFailure(done.error());
    // For example, the field is false, the user asks for true and registration fails: if the item
    // is still not enabled, the field remains false.
    m_launchAtLogin = m_loginItem.status() == LoginItem::Status::enabled;
    // Also when the real state equals the old value: the switch the user moved must move back.
    emit launchAtLoginChanged();
}

void ASRSettings::setProviderRawValue(const QString &text)
{
    assignFromText(text, asrProviderTypeFromRawValue, &ASRSettings::setProvider, "provider");
}

void ASRSettings::setHotkeyTypeRawValue(const QString &text)
{
    assignFromText(text, hotkeyTypeFromRawValue, &ASRSettings::setHotkeyType, "hotkeyType");
}

void ASRSettings::setAppearanceRawValue(const QString &text)
{
    assignFromText(text, appearanceModeFromRawValue, &ASRSettings::setAppearance, "appearance");
}

void ASRSettings::setCorrectionBackendRawValue(const QString &text)
{
    assignFromText(text, correctionBackendFromRawValue, &ASRSettings::setCorrectionBackend, "correctionBackend");
}

// Decodes with the raw-value variant, so a text that loading accepts through the stored-value
// decoder may be refused here.
void ASRSettings::setOverlayIndicatorStyleRawValue(const QString &text)
{
    assignFromText(text, overlayIndicatorStyleFromRawValue, &ASRSettings::setOverlayIndicatorStyle,
                   "overlayIndicatorStyle");
}

void ASRSettings::setInterfaceLanguageRawValue(const QString &text)
{
    assignFromText(text, appInterfaceLanguageFromRawValue, &ASRSettings::setInterfaceLanguage, "interfaceLanguage");
}

void ASRSettings::setThemePaletteRawValue(const QString &text)
{
    // The empty text is handled before decoding because it is a valid choice here; assignFromText
    // would take a text without a matching palette as an error.
    if (text.isEmpty()) {
        setThemePalette(std::nullopt);
        return;
    }
    assignFromText(
        text, themePaletteFromRawValue, [](ASRSettings *self, ThemePalette p) { self->setThemePalette(p); },
        "themePalette");
}

// As with the other text setters, a valid text equal to the current value still rewrites the key
// but emits no signal.
void ASRSettings::setTranslatorHotkeyRawValue(const QString &text)
{
    assignFromText(text, translatorHotkeyTypeFromRawValue, &ASRSettings::setTranslatorHotkey, "translatorHotkey");
}

}  // namespace parlendo
