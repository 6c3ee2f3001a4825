/*
 * Runs the onboarding steps: it holds the current step and the user's choices, and writes both to
 * the settings as they change. goNext and goBack lead to moveTo, which leaves the old step, stores
 * the new one and enters it; entering starts what the step needs, such as the permission poll or
 * the checkmark delay. That work runs while the view is shown, between viewAppeared and
 * viewDisappeared. Two download cards report model readiness, and finishOnboarding saves the
 * choices again before handing over to the host.
 */
#include "onboarding/onboardingmodel.h"

#include "correction/correctionmodelstorage.h"
#include "correction/localllmdownloader.h"
#include "onboarding/modeldownloadcard.h"
#include "onboarding/onboardinghost.h"
#include "onboarding/springstep.h"
#include "platform/accessibility/accessibility.h"
#include "recognition/localspeechengine.h"
#include "recognition/speechmodeldownloader.h"
#include "session/context/permissiongrants.h"
#include "settings/asrsettings.h"
#include "settings/correctionmodelinfo.h"
#include "settings/localization.h"
#include "settings/recognitionlanguage.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace parlendo {

namespace {

QVariantMap option(const QString &value, const QString &text)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

// Gives nullopt for an unknown id instead of falling back to another entry, so a download cannot
// fetch a different model from the one asked for.
std::optional<CorrectionModelInfo> catalogueEntry(const QString &id)
{
    for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels()) {
        if (model.id == id)
            return model;
    }
    return std::nullopt;
}

bool isCatalogueLanguage(const QString &id)
{
    const QList<RecognitionLanguage> &all = RecognitionLanguage::all();
    return std::any_of(all.begin(), all.end(), [&](const RecognitionLanguage &language) { return language.id == id; });
}

// The lambdas hold references, so the engine and the downloader must outlive the card. The last
// member is empty because a success needs no further work here; the card tests it before calling.
ModelDownloadCard::Backend senseVoiceBackend(const LocalSpeechEngine &engine, SpeechModelDownloader &downloader)
{
    return {
        [&engine] { return engine.isModelDownloaded(); },
        [&downloader](ModelDownloadCard::Reports reports) {
            downloader.start(std::move(reports.progress), std::move(reports.status), std::move(reports.completed));
        },
        // Stops the whole download, whichever file is under way.
        [&downloader] { downloader.cancel(); },
        {},
    };
}

ModelDownloadCard::Backend correctionBackend(GGUFModelDownloader &downloader, std::function<void()> succeeded)
{
    return {
        [] { return isGGUFModelDownloaded(OnboardingModel::kCorrectionModelId); },
        [&downloader](ModelDownloadCard::Reports reports) {
            const std::optional<CorrectionModelInfo> model = catalogueEntry(OnboardingModel::kCorrectionModelId);
            if (!model)
                return;
            // The downloader reports the file it wrote, while the card wants plain success or
            // failure, so the path is dropped and an error is passed on unchanged.
            downloader.start(*model, std::move(reports.progress),
                             [completed = std::move(reports.completed)](const Result<QString> &file) {
                                 completed(file ? Result<void>() : Result<void>(file.error()));
                             });
        },
        [&downloader] { downloader.cancel(); },
        std::move(succeeded),
    };
}

}  // namespace

// The cards are children of this object and are deleted with it. Settings and the microphone state
// are read here without signals, as nothing can be connected yet.
OnboardingModel::OnboardingModel(Services services, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_senseVoice(
          new ModelDownloadCard(senseVoiceBackend(services.senseVoiceEngine, services.senseVoiceDownloader), this)),
      m_correction(new ModelDownloadCard(
          correctionBackend(services.correctionDownloader, [this] { correctionDownloadSucceeded(); }), this)),
      m_hotkeyRoad(services.desktopRoads, {.withNotes = false, .only = DesktopRoad::hotkey})
{
    readSettings();
    m_micGranted = m_services.grants.microphoneStatus() == PermissionGrants::MicrophoneStatus::authorized;
    // nextEnabled depends on this card's readiness, so its changes must reach the navigation
    // bindings. The correction card has no such link because the way on does not wait for it.
    connect(m_senseVoice, &ModelDownloadCard::changed, this, &OnboardingModel::navigationChanged);
    connect(&m_services.settings, &ASRSettings::interfaceLanguageChanged, this, &OnboardingModel::textsChanged);
    // The cast gives null when the application is a plain QCoreApplication; permissions are then
    // refreshed by the poll and on entry alone.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationActivated();
        });
    }
}

OnboardingModel::~OnboardingModel()
{
    stopPolling();
    if (m_checkmarkTask)
        m_services.scheduler.cancel(*m_checkmarkTask);
}

// Both values come from the same springStepFor arguments; change them together, or the spring and
// the damping describe different motions.
double OnboardingModel::checkmarkSpring() const { return springStepFor(0.5, 0.6).spring; }
double OnboardingModel::checkmarkDamping() const { return springStepFor(0.5, 0.6).damping; }

QObject *OnboardingModel::senseVoiceCard() const { return m_senseVoice; }
QObject *OnboardingModel::correctionCard() const { return m_correction; }

// The speech model step holds the user until the SenseVoice model is on disk. Elsewhere the button
// follows the bottom bar, so missing permissions do not block the way here.
bool OnboardingModel::nextEnabled() const
{
    if (m_currentStep == speechModel)
        return m_senseVoice->isReady();
    return showsBottomBar();
}

void OnboardingModel::readSettings()
{
    const ASRSettings &settings = m_services.settings;
    const qint64 stored = settings.onboardingLastStep();
    // A step from outside the range (an older version, a hand-edited file) would show the welcome
    // screen without a way on; start over instead.
    m_currentStep = stored >= welcome && stored < kTotalSteps ? static_cast<int>(stored) : welcome;
    m_selectedInterfaceLanguage = settings.interfaceLanguage();
    m_selectedHotkey = settings.hotkeyType();
    m_selectedLanguage = settings.language();
    m_selectedAppearance = settings.appearance();
    // With no stored palette the default follows the appearance: dark gives lavenderDream, any
    // other mode peachCoral.
    m_selectedTheme = settings.themePalette().value_or(
        settings.appearance() == AppearanceMode::dark ? ThemePalette::lavenderDream : ThemePalette::peachCoral);
    m_selectedIndicator = settings.overlayIndicatorStyle();
    m_showCheckmark = false;
}

// A second call without a viewDisappeared between is ignored. The settings are read again because
// they may have changed while the view was away; readSettings assigns the fields directly, so the
// signals that follow are what brings the bindings up to date.
void OnboardingModel::viewAppeared()
{
    if (m_viewShown)
        return;
    readSettings();
    m_viewShown = true;
    m_senseVoice->refreshPresence();
    m_correction->refreshPresence();
    emit currentStepChanged();
    emit navigationChanged();
    emit choicesChanged();
    emit textsChanged();
    emit showCheckmarkChanged();
    refreshPermissions();
    enterStep();
}

void OnboardingModel::viewDisappeared()
{
    if (!m_viewShown)
        return;
    // Stops the poll while the current step is still known; the step itself stays stored, so the
    // next appearance resumes there.
    leaveStep();
    m_viewShown = false;
}

// Coming back to the app on the permissions step checks at once, so a grant made in another window
// shows without waiting for the next poll.
void OnboardingModel::applicationActivated()
{
    if (m_viewShown && m_currentStep == permissions)
        refreshPermissions();
}

void OnboardingModel::goNext()
{
    if (nextEnabled())
        moveTo(m_currentStep + 1);
}

void OnboardingModel::goBack()
{
    if (showsBackButton())
        moveTo(m_currentStep - 1);
}

// Does no range check; goNext and goBack test the move first. The old step must be left before
// m_currentStep changes, since leaveStep reads it to decide what to stop. The new step is set and
// stored before the signals, so listeners read the new value.
void OnboardingModel::moveTo(int step)
{
    if (m_viewShown)
        leaveStep();
    m_currentStep = step;
    m_services.settings.setOnboardingLastStep(step);
    emit currentStepChanged();
    emit navigationChanged();
    if (m_viewShown)
        enterStep();
}

void OnboardingModel::enterStep()
{
    switch (m_currentStep) {
    case permissions:
        refreshPermissions();
        schedulePoll();
        break;
    case speechModel:
        m_senseVoice->refreshPresence();
        m_correction->refreshPresence();
        break;
    case complete:
        // leaveStep does not stop this timer, so one from an earlier entry may still be waiting;
        // cancelling it keeps a single checkmark task.
        if (m_checkmarkTask)
            m_services.scheduler.cancel(*m_checkmarkTask);
        m_checkmarkTask = m_services.scheduler.postAfter(kCheckmarkDelay, m_lifetime.guarded([this] {
            m_checkmarkTask.reset();
            setShowCheckmark(true);
        }));
        break;
    default:
        break;
    }
}

void OnboardingModel::leaveStep()
{
    if (m_currentStep == permissions)
        stopPolling();
}

// Polls by a one-shot task that schedules its successor after each refresh. Stopping first means
// that repeated calls leave one task pending, not several chains side by side.
void OnboardingModel::schedulePoll()
{
    stopPolling();
    m_pollTask = m_services.scheduler.postAfter(kPermissionPollInterval, m_lifetime.guarded([this] {
        // The task is already running, so its id is dropped before schedulePoll could try to
        // cancel it.
        m_pollTask.reset();
        refreshPermissions();
        schedulePoll();
    }));
}

void OnboardingModel::stopPolling()
{
    if (!m_pollTask)
        return;
    m_services.scheduler.cancel(*m_pollTask);
    m_pollTask.reset();
}

// The microphone state is read on the spot, while the trust answer arrives through a callback.
// Until that answer comes, further calls refresh the microphone alone.
void OnboardingModel::refreshPermissions()
{
    setMicGranted(m_services.grants.microphoneStatus() == PermissionGrants::MicrophoneStatus::authorized);
    // One read at a time: a bus that answers slowly gets no pile of reads behind it.
    if (m_trustReadPending)
        return;
    m_trustReadPending = true;
    m_services.accessibility.requestTrust(this, [this](AccessibilityTrust trust) {
        m_trustReadPending = false;
        setAxGranted(trust.isTrusted());
    });
}

void OnboardingModel::requestMicrophone()
{
    QPointer<OnboardingModel> self(this);
    m_services.grants.requestMicrophoneAccess([self](bool granted) {
        // Queued, so the answer is applied from the event loop of this object's thread and not
        // inside the grant callback. The pointer is tested again there because the model may have
        // gone in the meantime.
        QMetaObject::invokeMethod(
            self,
            [self, granted] {
                if (self)
                    self->setMicGranted(granted);
            },
            Qt::QueuedConnection);
    });
}

void OnboardingModel::requestAccessibility() { m_services.host.showAccessibilityPermissionPanel(localeIdentifier()); }

// Writes every choice, including those the user left untouched, so a default that was merely
// shown, such as the theme derived from the appearance, becomes a stored setting. The settings
// come before warmupAll so that the warm-up starts from the final choices.
void OnboardingModel::finishOnboarding()
{
    ASRSettings &settings = m_services.settings;
    settings.setInterfaceLanguage(m_selectedInterfaceLanguage);
    settings.setHotkeyType(m_selectedHotkey);
    settings.setLanguage(m_selectedLanguage);
    settings.setAppearance(m_selectedAppearance);
    settings.setThemePalette(m_selectedTheme);
    settings.setOverlayIndicatorStyle(m_selectedIndicator);
    // The session's permission flow does nothing before this is set.
    settings.setOnboardingCompleted(true);
    m_services.host.warmupAll();
    m_services.host.log(QStringLiteral("permissions: manual request called"));
    m_services.host.requestPermissions();
}

// Runs from the card's finish() after a successful download: the local back end and its model are
// selected once the file is there, so a failed or cancelled download leaves the correction
// settings as they were.
void OnboardingModel::correctionDownloadSucceeded()
{
    m_services.settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    m_services.settings.setCorrectionModelId(kCorrectionModelId);
}

// Returns early on an unchanged value, so the repeated poll does not make the page re-evaluate its
// bindings each time.
void OnboardingModel::setMicGranted(bool granted)
{
    if (granted == m_micGranted)
        return;
    m_micGranted = granted;
    emit permissionsChanged();
    emit navigationChanged();
}

void OnboardingModel::setAxGranted(bool granted)
{
    if (granted == m_axGranted)
        return;
    m_axGranted = granted;
    emit permissionsChanged();
    emit navigationChanged();
}

void OnboardingModel::setShowCheckmark(bool show)
{
    if (show == m_showCheckmark)
        return;
    m_showCheckmark = show;
    emit showCheckmarkChanged();
}

// Text that names no known value, or the present one, is ignored. A new value is stored at once,
// and the settings' interfaceLanguageChanged signal then leads to textsChanged through the
// connection made in the constructor, so it is not emitted here.
void OnboardingModel::setSelectedInterfaceLanguage(const QString &text)
{
    const std::optional<AppInterfaceLanguage> value = appInterfaceLanguageFromRawValue(text);
    if (!value || *value == m_selectedInterfaceLanguage)
        return;
    m_selectedInterfaceLanguage = *value;
    m_services.settings.setInterfaceLanguage(*value);
    emit choicesChanged();
}

void OnboardingModel::setSelectedHotkey(const QString &text)
{
    const std::optional<HotkeyType> value = hotkeyTypeFromRawValue(text);
    if (!value || *value == m_selectedHotkey)
        return;
    m_selectedHotkey = *value;
    m_services.settings.setHotkeyType(*value);
    emit choicesChanged();
    // The key cap and the closing subtitle contain the hotkey's label, so the texts change along
    // with the choice.
    emit textsChanged();
}

void OnboardingModel::setSelectedLanguage(const QString &id)
{
    // The id is a plain string with no enum to parse it, so the catalogue check is what keeps an
    // unknown language out of the settings.
    if (id == m_selectedLanguage || !isCatalogueLanguage(id))
        return;
    m_selectedLanguage = id;
    m_services.settings.setLanguage(id);
    emit choicesChanged();
}

void OnboardingModel::setSelectedAppearance(const QString &text)
{
    const std::optional<AppearanceMode> value = appearanceModeFromRawValue(text);
    if (!value || *value == m_selectedAppearance)
        return;
    m_selectedAppearance = *value;
    m_services.settings.setAppearance(*value);
    emit choicesChanged();
}

void OnboardingModel::setSelectedTheme(const QString &text)
{
    const std::optional<ThemePalette> value = themePaletteFromRawValue(text);
    if (!value || *value == m_selectedTheme)
        return;
    m_selectedTheme = *value;
    m_services.settings.setThemePalette(*value);
    emit choicesChanged();
}

void OnboardingModel::setSelectedIndicator(const QString &text)
{
    const std::optional<OverlayIndicatorStyle> value = overlayIndicatorStyleFromRawValue(text);
    if (!value || *value == m_selectedIndicator)
        return;
    m_selectedIndicator = *value;
    m_services.settings.setOverlayIndicatorStyle(*value);
    emit choicesChanged();
    // indicatorDescription depends on the chosen style, so the texts have to be read again.
    emit textsChanged();
}

// Resolved from the stored setting on each call, so texts follow a language change made elsewhere
// in the app as well.
AppSupportedLocale OnboardingModel::locale() const { return resolvedLocale(m_services.settings.interfaceLanguage()); }

// The list is built anew on each call with labels in the current locale; the value part is the raw
// value that the matching setter parses back.
QVariantList OnboardingModel::interfaceLanguageOptions() const
{
    QVariantList options;
    for (AppInterfaceLanguage language : kAllAppInterfaceLanguages)
        options.append(option(rawValue(language), localizedName(language, locale())));
    return options;
}

QVariantList OnboardingModel::hotkeyOptions() const
{
    QVariantList options;
    for (HotkeyType hotkey : kAllHotkeyTypes)
        options.append(option(rawValue(hotkey), hotkeyOptionLabel(hotkey, locale())));
    return options;
}

// The labels come from the catalogue as they are, flag first, and do not follow the interface
// language.
QVariantList OnboardingModel::languageOptions() const
{
    QVariantList options;
    for (const RecognitionLanguage &language : RecognitionLanguage::all())
        options.append(option(language.id, language.flag + QLatin1Char(' ') + language.displayName));
    return options;
}

QVariantList OnboardingModel::appearanceOptions() const
{
    QVariantList options;
    for (AppearanceMode mode : kAllAppearanceModes)
        options.append(option(rawValue(mode), localizedName(mode, locale())));
    return options;
}

QVariantList OnboardingModel::themeOptions() const
{
    // Keys and palettes are paired by index. The assertion catches a differing count but not a
    // differing order, so a palette added or moved in kAllThemePalettes needs the same change
    // here.
    static constexpr const char *kKeys[] = {textKey("theme.peach"), textKey("theme.lavender"), textKey("theme.sprout")};
    static_assert(std::size(kKeys) == kAllThemePalettes.size());
    QVariantList options;
    for (size_t i = 0; i < kAllThemePalettes.size(); ++i)
        options.append(option(rawValue(kAllThemePalettes[i]), localizedText(QString::fromLatin1(kKeys[i]), locale())));
    return options;
}

QVariantList OnboardingModel::indicatorOptions() const
{
    QVariantList options;
    for (OverlayIndicatorStyle style : kAllOverlayIndicatorStyles)
        options.append(option(rawValue(style), localizedName(style, locale())));
    return options;
}

QString OnboardingModel::keyCapText() const { return localizedLabel(m_selectedHotkey, locale()); }

QString OnboardingModel::indicatorDescription() const { return localizedDescription(m_selectedIndicator, locale()); }

QString OnboardingModel::completeSubtitle() const
{
    return withHotkeyLabel(localizedText(QStringLiteral("onboarding.complete.subtitle"), locale()), keyCapText());
}

// Replaces each "%@" in the text: "Hold %@ to speak" with the label "Fn" gives "Hold Fn to speak".
// A text without the placeholder comes back unchanged.
QString OnboardingModel::withHotkeyLabel(QString text, const QString &label)
{
    return text.replace(QStringLiteral("%@"), label);
}

}  // namespace parlendo
