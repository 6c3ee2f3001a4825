// The start-up permission flow of VoiceInputSessionController: accessibility trust, the
// microphone and speech grants, the hotkey install once they are there, and the polls that notice
// a later grant of accessibility.

#include "core/log.h"
#include "session/accessibilityguide.h"
#include "session/context/permissiongrants.h"
#include "session/context/sessiondiagnostics.h"
#include "session/sessionsettings.h"
#include "session/voiceinputsessioncontroller.h"
#include "settings/localization.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace parlendo {

using namespace std::chrono_literals;

namespace {

// The pause between one answer and the next question, not a strict period: accessibilityPollTick
// re-arms only after the reply, so a reply that takes 300 ms makes the gap between two questions
// about 2.3 s.
constexpr auto kAccessibilityPollInterval = 2000ms;
constexpr auto kTrustPollInterval = 1000ms;
// Measured from the start of the trust poll and checked after each untrusted answer, so with quick
// answers about sixty questions are asked before it gives up.
constexpr auto kTrustPollLimit = 60s;

// A rectangle as the permission trace shows it: "(x, y, width, height)".
QString rectText(const QRect &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(decimalText(rect.x()), decimalText(rect.y()), decimalText(rect.width()), decimalText(rect.height()));
}

}  // namespace

// Runs the start-up checks in sequence. Missing accessibility trust starts a poll but does not
// stop the sequence, whereas a missing microphone grant ends it with an error. Where the user has
// yet to answer, the method returns and handleMicrophoneAccess or handleSpeechAuthorization picks
// up the rest later.
void VoiceInputSessionController::requestPermissions()
{
    if (!m_services.settings.onboardingCompleted()) {
        onLog(QStringLiteral("permissions: onboarding 进行中，跳过启动期权限引导"));
        return;
    }
    if (!m_services.accessibility.isTrusted()) {
        onLog(QStringLiteral("accessibility: not trusted, prompting..."));
        // There is no system prompt to show here; the guide alert below does that job.
        const bool trusted = m_services.accessibility.isTrusted();
        onLog(QStringLiteral("accessibility: prompt result=") + boolText(trusted));
        if (!trusted)
            startAccessibilityPolling();
    }

    // The grant callbacks can outlive this controller, since the user may take long to answer.
    // They hold a QPointer, which turns null on destruction, where a raw pointer would dangle.
    QPointer<VoiceInputSessionController> self(this);
    switch (m_services.grants.microphoneStatus()) {
    case PermissionGrants::MicrophoneStatus::restricted:
    case PermissionGrants::MicrophoneStatus::denied:
        onLog(QStringLiteral("microphone: denied/restricted"));
        onError(QStringLiteral("麦克风权限未授权"));
        return;
    case PermissionGrants::MicrophoneStatus::notDetermined:
        onLog(QStringLiteral("microphone: requesting..."));
        // The queued call moves the answer into a later turn of the controller's event loop. So
        // handleMicrophoneAccess never runs nested inside requestMicrophoneAccess, even if the
        // answer comes at once.
        m_services.grants.requestMicrophoneAccess([self](bool granted) {
            QMetaObject::invokeMethod(
                self,
                [self, granted] {
                    if (self)
                        self->handleMicrophoneAccess(granted);
                },
                Qt::QueuedConnection);
        });
        return;
    case PermissionGrants::MicrophoneStatus::authorized:
        onLog(QStringLiteral("microphone: authorized"));
        break;
    case PermissionGrants::MicrophoneStatus::unknown:
        onError(QStringLiteral("麦克风权限状态未知"));
        return;
    }

    const ASRProviderType provider = m_services.settings.provider();
    // Only the apple provider needs the separate speech grant. For the others the microphone is
    // enough, and the hotkeys go in right away.
    if (provider != ASRProviderType::apple) {
        onLog(QStringLiteral("whisper: skip speech auth (using ") + rawValue(provider) + QStringLiteral(")"));
        installHotkeyMonitors();
        return;
    }
    m_services.grants.requestSpeechAuthorization([self](int status) {
        QMetaObject::invokeMethod(
            self,
            [self, status] {
                if (self)
                    self->handleSpeechAuthorization(status);
            },
            Qt::QueuedConnection);
    });
}

// Continues requestPermissions after the microphone question. The provider is read again here
// instead of being carried over in the callback, because the setting may have changed while the
// question was open.
void VoiceInputSessionController::handleMicrophoneAccess(bool granted)
{
    if (!granted) {
        onLog(QStringLiteral("microphone: denied"));
        onError(QStringLiteral("麦克风权限被拒绝"));
        return;
    }
    onLog(QStringLiteral("microphone: granted"));
    if (m_services.settings.provider() != ASRProviderType::apple) {
        installHotkeyMonitors();
        return;
    }
    QPointer<VoiceInputSessionController> self(this);
    m_services.grants.requestSpeechAuthorization([self](int status) {
        QMetaObject::invokeMethod(
            self,
            [self, status] {
                if (self)
                    self->handleSpeechAuthorization(status);
            },
            Qt::QueuedConnection);
    });
}

// Both routes to the speech grant end here: the direct one from requestPermissions and the one
// through handleMicrophoneAccess. A status other than kSpeechAuthorized logs its number, reports
// an error and installs nothing.
void VoiceInputSessionController::handleSpeechAuthorization(int status)
{
    if (status == PermissionGrants::kSpeechAuthorized) {
        onLog(QStringLiteral("speech: authorized"));
        installHotkeyMonitors();
        onError(QString());
        return;
    }
    onLog(QStringLiteral("speech: not authorized (%1)").arg(status));
    onError(QStringLiteral("语音识别权限未授权"));
}

void VoiceInputSessionController::startAccessibilityPolling()
{
    // A restart must drop the waiting timer first. scheduleAccessibilityPoll overwrites the stored
    // id, after which the old timer could no longer be cancelled and two polls would run side by
    // side.
    if (m_accessibilityPollTimer)
        m_services.scheduler.cancel(*m_accessibilityPollTimer);
    // The alert goes through the scheduler with no delay instead of being opened here, which lets
    // requestPermissions go on to the microphone step.
    later(0ms, [this] { showAccessibilityGuideAlert(); });
    scheduleAccessibilityPoll();
}

void VoiceInputSessionController::scheduleAccessibilityPoll()
{
    m_accessibilityPollTimer = later(kAccessibilityPollInterval, [this] {
        // The id has to be cleared before the tick. accessibilityPollTick re-arms only when no
        // timer is stored, so a leftover id would end the poll after its first untrusted answer.
        m_accessibilityPollTimer.reset();
        accessibilityPollTick();
    });
}

// One round of the open-ended poll: it repeats until trust is found, with no time limit. If
// startAccessibilityPolling armed a new timer while this answer was under way, that timer carries
// on and the answer adds no second one.
void VoiceInputSessionController::accessibilityPollTick()
{
    m_services.accessibility.requestTrust(this, [this](AccessibilityTrust trust) {
        if (trust.isTrusted())
            reinstallOnceTrusted();
        else if (!m_accessibilityPollTimer)
            scheduleAccessibilityPoll();
    });
}

void VoiceInputSessionController::reinstallOnceTrusted()
{
    // A timer can be waiting here if the poll was restarted before the answer arrived. Left alone,
    // it would lead to another reinstall.
    if (m_accessibilityPollTimer) {
        m_services.scheduler.cancel(*m_accessibilityPollTimer);
        m_accessibilityPollTimer.reset();
    }
    onLog(QStringLiteral("accessibility: 轮询检测到已授权，重装热键监听"));
    // Removal comes first because requestPermissions may already have installed monitors before
    // trust was given; they are replaced, not doubled.
    removeHotkeyMonitors();
    installHotkeyMonitors();
}

void VoiceInputSessionController::showAccessibilityGuideAlert()
{
    const AppSupportedLocale locale = resolvedLocale(m_services.settings.interfaceLanguage());
    const AccessibilityGuideTexts texts{
        localizedText(QStringLiteral("accessibility_guide.title"), locale),
        localizedText(QStringLiteral("accessibility_guide.message"), locale),
        localizedText(QStringLiteral("accessibility_guide.open_settings"), locale),
        localizedText(QStringLiteral("accessibility_guide.later"), locale),
    };
    // The locale is fixed when the alert opens and handed on to the panel, so both use the same
    // language even if the setting changes in between. Choosing "later" opens no panel and leaves
    // the accessibility poll running.
    QPointer<VoiceInputSessionController> self(this);
    m_services.guide.openAlert(texts, [self, locale](bool openSettings) {
        if (self && openSettings)
            self->showAccessibilityPermissionPanel(rawValue(locale));
    });
}

void VoiceInputSessionController::showAccessibilityPermissionPanel(const std::optional<QString> &localeIdentifier)
{
    // Set before showPanel so that the panel opens in this language; without an identifier the
    // guide keeps the one it has.
    if (localeIdentifier)
        m_services.guide.setLocaleIdentifier(*localeIdentifier);
    const QString bundle = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QPoint mouse = m_services.guide.cursorPosition();
    // A 32 by 32 square centred on the cursor: with the mouse at (100, 200) it is (84, 184, 32,
    // 32). Near the top left corner its origin can be negative.
    const QRect launch(mouse.x() - 16, mouse.y() - 16, 32, 32);
    printLine(QStringLiteral("[ParlendoAi][PermissionFlow] authorize .accessibility bundle=") + bundle
              + QStringLiteral(" launch=") + rectText(launch));
    m_services.guide.showPanel(launch);
    startAccessibilityTrustPolling();
}

void VoiceInputSessionController::startAccessibilityTrustPolling()
{
    if (m_trustPollTimer)
        m_services.scheduler.cancel(*m_trustPollTimer);
    // Cancelling stops a waiting timer but not a question already asked; the generation deals with
    // that. If round 1 is still waiting for its answer when a restart makes the generation 2, the
    // late answer carries 1 and is dropped.
    ++m_trustPollGeneration;
    scheduleTrustPollTick(m_trustPollGeneration, m_services.scheduler.now());
}

// Each re-arming passes the same start time along, so the limit covers the whole poll and not a
// single round.
void VoiceInputSessionController::scheduleTrustPollTick(quint64 generation, Scheduler::Clock::time_point started)
{
    m_trustPollTimer = later(kTrustPollInterval, [this, generation, started] {
        m_trustPollTimer.reset();
        // The answer comes later; a poll started anew meanwhile makes it stale.
        m_services.accessibility.requestTrust(this, [this, generation, started](AccessibilityTrust trust) {
            if (generation != m_trustPollGeneration)
                return;
            // Trust is tested before the time limit, so a grant seen by the last question still
            // closes the panel. Reinstalling the hotkeys is not done here but in
            // reinstallOnceTrusted.
            if (trust.isTrusted()) {
                printLine(QStringLiteral("[ParlendoAi][PermissionFlow] 已授权，自动关面板"));
                m_services.guide.closePanel();
                return;
            }
            // The panel stays open after the poll gives up; the 2 s poll still notices a grant.
            if (m_services.scheduler.now() - started > kTrustPollLimit)
                return;
            scheduleTrustPollTick(generation, started);
        });
    });
}

}  // namespace parlendo
