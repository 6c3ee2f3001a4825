// Hotkey monitoring of VoiceInputSessionController.
//
// One system-wide key source stands in for both the trust-gated event stream (decoded by the
// bridge) and the always-installed flags monitor (decoded by handleFlagsChanged). When trusted,
// every change reaches both decoders, the bridge first, and the edge filter in handleHotkey lets
// only the first report of an edge act. One connection feeds both, so that a change overtaken
// while the first report was acted on is not reported again. The source sees our own windows too,
// so no separate in-application monitor is needed.

#include "core/log.h"
#include "platform/keys/modifierkeysource.h"
#include "session/context/sessiondiagnostics.h"
#include "session/hotkeytable.h"
#include "session/sessionsettings.h"
#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

namespace {
constexpr int kEventTapRetries = 5;
}

void VoiceInputSessionController::installHotkeyMonitors()
{
    removeHotkeyMonitors();
    const HotkeyType type = m_services.settings.hotkeyType();
    onLog(QStringLiteral("hotkey: installing monitors (") + hotkeyKey(type).shortLabel + QStringLiteral(")"));
    m_bridge.lastState = false;
    if (m_services.accessibility.isTrusted())
        installEventTap(0);
    else
        onLog(QStringLiteral("hotkey: CGEventTap skipped (accessibility not trusted)"));

    const Result<void> started = m_services.keys.start();
    if (started) {
        m_flagsMonitorInstalled = true;
        connectKeySource();
    } else {
        printLine(QStringLiteral("[ParlendoAi][Hotkey] key source unavailable: ") + started.error().logText());
    }
    onLog(QStringLiteral("hotkey: monitors installed (cgTap=") + boolText(m_eventTapInstalled) + QStringLiteral(")"));
}

void VoiceInputSessionController::removeHotkeyMonitors()
{
    disconnect(m_keyConnection);
    m_keyConnection = {};
    m_flagsMonitorInstalled = false;
    m_eventTapInstalled = false;
    // A retry still pending from an earlier install would add a second tap beside the new one.
    if (m_eventTapRetry) {
        m_services.scheduler.cancel(*m_eventTapRetry);
        m_eventTapRetry.reset();
    }
}

void VoiceInputSessionController::installEventTap(int attempt)
{
    m_eventTapRetry.reset();
    const Result<void> started = m_services.keys.start();
    if (started) {
        m_eventTapInstalled = true;
        connectKeySource();
        onLog(QStringLiteral("hotkey: CGEventTap installed"));
        m_bridge.onHotkeyChanged = [this](bool down) {
            dupTrace(QStringLiteral("CGEventTap → hotkey isDown=") + boolText(down));
            handleHotkey(down);
        };
        return;
    }
    if (attempt >= kEventTapRetries) {
        onLog(QStringLiteral("hotkey: CGEvent.tapCreate FAILED after %1 retries").arg(kEventTapRetries));
        return;
    }
    scheduleEventTapRetry(attempt);
}

void VoiceInputSessionController::connectKeySource()
{
    if (!m_keyConnection)
        m_keyConnection = connect(&m_services.keys, &ModifierKeySource::modifiersChanged, this,
                                  &VoiceInputSessionController::handleKeyChange);
}

void VoiceInputSessionController::handleKeyChange(quint16 keyCode, quint64 flags)
{
    const quint64 change = ++m_keyChanges;
    if (m_eventTapInstalled) {
        m_bridge.handle(m_services.settings.hotkeyType(), keyCode, flags);
        // Acting on it may have handled later changes (a start waits on other applications with
        // our events running): the flags monitor's report of this one would undo theirs.
        if (change != m_keyChanges)
            return;
    }
    if (m_flagsMonitorInstalled)
        handleFlagsChanged(keyCode, flags);
}

void VoiceInputSessionController::scheduleEventTapRetry(int attempt)
{
    const int seconds = 2 * (attempt + 1);
    onLog(QStringLiteral("hotkey: CGEvent.tapCreate FAILED, retry %1/%2 in %3s")
              .arg(attempt + 1)
              .arg(kEventTapRetries)
              .arg(decimalText(seconds)));
    m_eventTapRetry = later(std::chrono::seconds(seconds), [this, attempt] { installEventTap(attempt + 1); });
}

void VoiceInputSessionController::handleFlagsChanged(quint16 keyCode, quint64 flags)
{
    const HotkeyType type = m_services.settings.hotkeyType();
    onLog(QStringLiteral("🔑 [NSEvent] keyCode=%1 flags=%2 shift=%3 ctrl=%4 fn=%5")
              .arg(keyCode)
              .arg(flags)
              .arg(boolText(flags & ModifierFlag::Shift), boolText(flags & ModifierFlag::Control),
                   boolText(flags & ModifierFlag::Function)));
    const std::optional<bool> down = hotkeyEdge(type, keyCode, flags);
    if (!down)
        return;
    if (*down)
        m_lastNSModifierFlags = flags;
    handleHotkey(*down);
}

void VoiceInputSessionController::handleHotkey(bool down)
{
    if (down == m_hotkeyDown)
        return;
    m_hotkeyDown = down;
    const QString label = hotkeyKey(m_services.settings.hotkeyType()).shortLabel;
    const QString state = rawValue(m_state);
    if (down) {
        const bool hasShift = ((m_bridge.lastPressFlags | m_lastNSModifierFlags) & ModifierFlag::Shift) != 0;
        onLog(QStringLiteral("🔍 [模式检测] cgFlags=%1 nsFlags=%2 hasShift=%3")
                  .arg(m_bridge.lastPressFlags)
                  .arg(m_lastNSModifierFlags)
                  .arg(boolText(hasShift)));
        m_currentSessionMode = hasShift ? SessionMode::translate : SessionMode::transcribe;
        const QString mode = hasShift ? QStringLiteral("translate") : QStringLiteral("transcribe");
        onLog(QStringLiteral("hotkey(%1): pressed mode=%2 (state=%3)").arg(label, mode, state));
        dupTrace(QStringLiteral("hotkey DOWN state=") + state);
        if (m_state == VoiceSessionState::idle || m_state == VoiceSessionState::committed
            || m_state == VoiceSessionState::cancelled)
            startSession();
        return;
    }
    m_lastNSModifierFlags = 0;
    m_bridge.lastPressFlags = 0;
    onLog(QStringLiteral("hotkey(%1): released (state=%2)").arg(label, state));
    dupTrace(QStringLiteral("hotkey UP state=") + state);
    if (m_state == VoiceSessionState::armed || m_state == VoiceSessionState::recording)
        finishSession();
}

}  // namespace parlendo
