/*
 * Keeps the state behind the dashboard and turns answers from its services into properties and
 * change signals for QML. appear() starts an appearance: it routes audio levels to a fresh bridge,
 * reads counts and permissions, and starts a poll that reschedules itself until disappear() or the
 * destructor cancels it. Trust answers come through a callback, so m_appearance tells a current
 * answer from a stale one. The update getters hold no copy and ask the offer on each call, while
 * the text helpers fall back to a default for raw values they don't know.
 */
#include "dashboard/dashboardpage.h"

#include "dashboard/herowaveitem.h"
#include "dashboard/historylistmodel.h"
#include "dashboard/updateoffer.h"
#include "dashboard/usagemetricsstore.h"
#include "platform/accessibility/accessibility.h"
#include "platform/privacy/privacysettings.h"
#include "session/context/permissiongrants.h"
#include "settings/localization.h"
#include "settings/recognitionlanguage.h"

#include <cmath>

void qml_register_types_ParlendoAi_Dashboard();

namespace parlendo {

namespace {

AppSupportedLocale localeOf(const QString &raw)
{
    // Unknown locale text is read as English, so the text helpers below have a locale to work
    // with.
    return appSupportedLocaleFromRawValue(raw).value_or(AppSupportedLocale::en);
}

}  // namespace

HeroLook heroLook(const QString &stateText)
{
    const auto green = QStringLiteral("green");
    const auto warning = QStringLiteral("warning");
    const auto accent = QStringLiteral("accent");
    const auto accentLight = QStringLiteral("accentLight");
    const auto teal = QStringLiteral("teal");
    // Only this look sets waveShown, so entering or leaving "Recording" is the state change that
    // can flip waveActive().
    if (stateText == u"Recording")
        return {QStringLiteral("waveform"), green, green, 0.7, true, true, true, 1.005};
    if (stateText == u"Armed")
        return {QStringLiteral("mic.fill"), warning, warning, 0.7, true, false, false, 1};
    if (stateText == u"Finalizing")
        return {QStringLiteral("ellipsis.circle"), accent, accentLight, 1, false, false, false, 1};
    if (stateText == u"Committed")
        return {QStringLiteral("checkmark.circle"), teal, teal, 0.7, false, false, false, 1};
    return {QStringLiteral("mic.slash"), accent, accentLight, 1, false, false, false, 1};
}

UpdateLabel updateLabel(int phase)
{
    switch (UpdatePhase(phase)) {
    case UpdatePhase::downloading:
        return UpdateLabel::progress;
    case UpdatePhase::downloaded:
        return UpdateLabel::restart;
    case UpdatePhase::failed:
    case UpdatePhase::idle:
    case UpdatePhase::installing:
        break;
    }
    return UpdateLabel::version;
}

int updatePercent(double progress)
{
    // std::clamp lets a NaN through, and converting one to int is undefined, so it is caught
    // first.
    if (std::isnan(progress))
        return 0;
    // Rounds down, so 0.999 reads 99 and 100 appears only once progress reaches 1. Clamping before
    // the conversion keeps huge or infinite values inside int's range.
    return int(std::clamp(std::floor(progress * 100), 0.0, 100.0));
}

// Members are initialised in the header's order: m_stateText must stay declared before m_look,
// which reads it, and m_services before the models built from it.
DashboardPage::DashboardPage(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_look(heroLook(m_stateText)),
      m_recent(m_services.history),
      m_unavailableRoads(m_services.desktopRoads, {})
{
    // A static library's QML types are linked only when referenced.
    volatile auto registration = &qml_register_types_ParlendoAi_Dashboard;
    // The volatile store has to be carried out, so the reference survives optimisation; this line
    // only silences the unused-variable warning.
    Q_UNUSED(registration);
    connect(&m_services.history, &HistoryListModel::countChanged, this, &DashboardPage::recordCountChanged);
    connect(&m_services.updates, &UpdateOffer::offerChanged, this, &DashboardPage::updateChanged);
    connect(&m_services.updates, &UpdateOffer::showUpdateSheetChanged, this, &DashboardPage::showUpdateSheetChanged);
}

DashboardPage::~DashboardPage()
{
    cancelPoll();
    // After disappear() the callback may already belong to someone else, so it is replaced only
    // while the page is shown.
    if (m_shown)
        m_services.setAudioLevelCallback([](float) {});
}

void DashboardPage::appear()
{
    // Counted up before anything is read, so answers still due to an earlier appearance are
    // already stale.
    ++m_appearance;
    delete m_bridge;
    m_bridge = new HeroWaveBridge(this);
    emit waveBridgeChanged();
    // Captures a QPointer rather than the page, so a level that arrives after the bridge is
    // deleted is dropped.
    m_services.setAudioLevelCallback([bridge = QPointer<HeroWaveBridge>(m_bridge)](float level) {
        if (bridge)
            bridge->feed(level);
    });
    cacheCounts();
    readMicrophone();
    // Shows the last known answer at once; the read below corrects it when its own answer comes.
    setAccessibilityGranted(m_lastTrustAnswer);
    readTrust();
    m_services.updates.checkForUpdates();

    m_grid.load(m_services.scheduler.wallNow().date(),
                m_services.usage.dailyCounts(ContributionGridModel::kDaysToDisplay));
    // Comes after the bridge, counts and grid are set, so handlers of shownChanged see this
    // appearance's data.
    setShown(true);
    schedulePoll();
}

void DashboardPage::disappear()
{
    // A second call, or one before appear(), must not silence a callback set by someone else.
    if (!m_shown)
        return;
    ++m_appearance;
    m_services.setAudioLevelCallback([](float) {});
    cancelPoll();
    setShown(false);
}

void DashboardPage::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // waveActive() combines m_shown with the look, so it is compared before and after: showing the
    // page in "Idle" sends no wave signal, showing it in "Recording" does.
    const bool wasActive = waveActive();
    m_shown = shown;
    emit shownChanged();
    if (wasActive != waveActive())
        emit waveActiveChanged();
}

void DashboardPage::setStateText(const QString &text)
{
    if (text == m_stateText)
        return;
    const bool wasActive = waveActive();
    m_stateText = text;
    // The look must be replaced before stateTextChanged, because the hero properties use that
    // signal too and would be read again with old values.
    m_look = heroLook(text);
    emit stateTextChanged();
    if (wasActive != waveActive())
        emit waveActiveChanged();
}

void DashboardPage::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void DashboardPage::cacheCounts()
{
    // Both counts stay as read until the next appearance, unlike recordCount(), which asks the
    // history on each call.
    m_todayCount = m_services.history.dayCount(m_services.scheduler.wallNow().date());
    m_characterCount = m_services.history.totalCharacters();
    emit cachedCountsChanged();
}

int DashboardPage::recordCount() const { return m_services.history.count(); }

void DashboardPage::readMicrophone()
{
    const bool granted = m_services.grants.microphoneStatus() == PermissionGrants::MicrophoneStatus::authorized;
    if (granted == m_micGranted)
        return;
    m_micGranted = granted;
    emit micGrantedChanged();
}

void DashboardPage::readTrust()
{
    // The answer is remembered even when it is stale, for the next appear() to start from. For
    // example, appear() makes m_appearance 1 and disappear() makes it 2; an answer to a request
    // made at 1 is then stored but not shown.
    m_services.accessibility.requestTrust(this, [this, appearance = m_appearance](AccessibilityTrust trust) {
        m_lastTrustAnswer = trust.isTrusted();
        if (appearance == m_appearance)
            setAccessibilityGranted(m_lastTrustAnswer);
    });
}

void DashboardPage::setAccessibilityGranted(bool granted)
{
    if (granted == m_accessibilityGranted)
        return;
    m_accessibilityGranted = granted;
    emit accessibilityGrantedChanged();
}

void DashboardPage::pollPermissions()
{
    readMicrophone();
    readTrust();
    // A page left open over midnight outlines the new day.
    m_grid.setToday(m_services.scheduler.wallNow().date());
}

void DashboardPage::schedulePoll()
{
    // Leaves at most one poll waiting, so calling appear() twice doesn't start two chains.
    cancelPoll();
    m_pollTask = m_services.scheduler.postAfter(kPermissionPollInterval, m_guard.guarded([this] {
        // This task is already running, so its id is forgotten first; otherwise schedulePoll()
        // would try to cancel it.
        m_pollTask.reset();
        pollPermissions();
        schedulePoll();
    }));
}

void DashboardPage::cancelPoll()
{
    if (m_pollTask)
        m_services.scheduler.cancel(*m_pollTask);
    m_pollTask.reset();
}

bool DashboardPage::updateAvailable() const { return m_services.updates.updateAvailable(); }

QString DashboardPage::updateLabelKind() const
{
    switch (updateLabel(int(m_services.updates.phase()))) {
    case UpdateLabel::progress:
        return QStringLiteral("progress");
    case UpdateLabel::restart:
        return QStringLiteral("restart");
    case UpdateLabel::version:
        break;
    }
    return QStringLiteral("version");
}

qreal DashboardPage::updateProgress() const { return updatePercent(m_services.updates.progress()) / 100.0; }

QString DashboardPage::updatePercentText() const
{
    return QString::number(updatePercent(m_services.updates.progress())) + QLatin1Char('%');
}

bool DashboardPage::updateDownloaded() const { return m_services.updates.phase() == UpdatePhase::downloaded; }

QString DashboardPage::latestVersion() const { return m_services.updates.latestVersion(); }

bool DashboardPage::showUpdateSheet() const { return m_services.updates.showUpdateSheet(); }

void DashboardPage::setShowUpdateSheet(bool show) { m_services.updates.setShowUpdateSheet(show); }

QString DashboardPage::stateLabel(const QString &locale) const
{
    return localizedSessionState(m_stateText, localeOf(locale));
}

QString DashboardPage::engineSymbol(const QString &provider) const
{
    // An unknown provider counts as senseVoice, as in engineName(), so symbol and name stay a
    // pair.
    switch (asrProviderTypeFromRawValue(provider).value_or(ASRProviderType::senseVoice)) {
    case ASRProviderType::apple:
        return QStringLiteral("apple.logo");
    case ASRProviderType::whisperLocal:
        return QStringLiteral("desktopcomputer");
    case ASRProviderType::senseVoice:
        return QStringLiteral("waveform.and.mic");
    case ASRProviderType::paraformer:
        return QStringLiteral("text.bubble.fill");
    case ASRProviderType::qwen3ASR:
        break;
    }
    return QStringLiteral("brain.head.profile");
}

QString DashboardPage::engineName(const QString &provider, const QString &locale) const
{
    return localizedName(asrProviderTypeFromRawValue(provider).value_or(ASRProviderType::senseVoice), localeOf(locale));
}

QString DashboardPage::languageName(const QString &languageId) const
{
    return RecognitionLanguage::find(languageId).displayName;
}

QString DashboardPage::emptyHint(const QString &hotkey, const QString &locale) const
{
    const AppSupportedLocale supported = localeOf(locale);
    // An unknown hotkey value gives the hint for the right Control key.
    const HotkeyType key = hotkeyTypeFromRawValue(hotkey).value_or(HotkeyType::rightControl);
    return tryHoldingHint(localizedLabel(key, supported), supported);
}

QString DashboardPage::countText(qint64 count, const QString &unit, const QString &locale) const
{
    // Stays in force for any unit text other than the two compared below.
    CountUnit countUnit = CountUnit::times;
    if (unit == u"records")
        countUnit = CountUnit::records;
    else if (unit == u"characters")
        countUnit = CountUnit::characters;
    return localizedCount(count, countUnit, localeOf(locale));
}

QString DashboardPage::updateVersionText(const QString &locale) const
{
    return QLatin1Char('v') + latestVersion() + QLatin1Char(' ')
           + localizedText(QStringLiteral("update.available_short"), localeOf(locale));
}

void DashboardPage::openPrivacySettings(const QString &anchor, const QString &locale)
{
    m_services.privacy.openPrivacySettings(anchor, locale);
}

}  // namespace parlendo
