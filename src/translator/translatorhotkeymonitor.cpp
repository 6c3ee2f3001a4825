/*
 * Turns modifier changes and key presses from the shared key source into double-tap triggers. Each
 * change of a watched key passes through handleModifierChange to handleModifier, a small state
 * machine over the last press, the current hold and three flags. A hit is decided on the second
 * press, without waiting for its release. The trigger and the log callback are posted to the
 * scheduler, so neither runs inside the key source's signal.
 */
#include "translator/translatorhotkeymonitor.h"

#include "core/log.h"
#include "platform/accessibility/accessibility.h"
#include "platform/keys/modifierkeysource.h"
#include "settings/asrsettings.h"

#include <QPointer>

namespace parlendo {

namespace {

QString milliseconds(Scheduler::Clock::duration duration)
{
    return QString::asprintf("%.0f", std::chrono::duration<double, std::milli>(duration).count());
}

}  // namespace

TranslatorHotkeyMonitor::TranslatorHotkeyMonitor(ModifierKeySource &keys, Scheduler &scheduler,
                                                 const ASRSettings &settings, const Accessibility &accessibility,
                                                 QObject *parent)
    : QObject(parent),
      m_keys(keys),
      m_scheduler(scheduler),
      m_settings(settings),
      m_accessibility(accessibility)
{}

QList<quint16> TranslatorHotkeyMonitor::keyCodes(TranslatorHotkeyType hotkey)
{
    switch (hotkey) {
    case TranslatorHotkeyType::doubleCmd:
        return {ModifierKey::RightCommand, ModifierKey::LeftCommand};
    case TranslatorHotkeyType::doubleOption:
        return {ModifierKey::LeftOption, ModifierKey::RightOption};
    case TranslatorHotkeyType::doubleShift:
        return {ModifierKey::LeftShift, ModifierKey::RightShift};
    case TranslatorHotkeyType::doubleControl:
        return {ModifierKey::LeftControl, ModifierKey::RightControl};
    }
    return {};
}

quint64 TranslatorHotkeyMonitor::flagMask(TranslatorHotkeyType hotkey)
{
    switch (hotkey) {
    case TranslatorHotkeyType::doubleCmd:
        return ModifierFlag::Command;
    case TranslatorHotkeyType::doubleOption:
        return ModifierFlag::Option;
    case TranslatorHotkeyType::doubleShift:
        return ModifierFlag::Shift;
    case TranslatorHotkeyType::doubleControl:
        return ModifierFlag::Control;
    }
    return 0;
}

// The trust state is only logged; what decides is whether the key source starts. If it does not,
// the return comes before installEventTap, so no signal is connected and isInstalled stays false.
void TranslatorHotkeyMonitor::start()
{
    m_currentHotkey = m_settings.translatorHotkey();
    const bool trusted = m_accessibility.isTrusted();
    log(QStringLiteral("start hotkey=%1 accessibilityTrusted=%2").arg(rawValue(m_currentHotkey), boolText(trusted)));
    const Result<void> started = m_keys.start();
    if (!started) {
        log(QStringLiteral("⚠️ 按键监听未能启动（%1），双击监听不会工作。")
                .arg(started.error().logText()));
        return;
    }
    installEventTap();
}

// Must run once only: a second call would connect the same signals again and handle each key
// change twice.
void TranslatorHotkeyMonitor::installEventTap()
{
    connect(&m_keys, &ModifierKeySource::modifiersChanged, this, &TranslatorHotkeyMonitor::handleModifierChange);
    connect(&m_keys, &ModifierKeySource::keyPressed, this, &TranslatorHotkeyMonitor::handleKeyPress);
    m_installed = true;
    QStringList codes;
    for (quint16 code : keyCodes(m_currentHotkey))
        codes.append(QString::number(code));
    log(QStringLiteral("✅ CGEventTap 安装成功，监听 %1 (keyCodes=[%2])")
            .arg(rawValue(m_currentHotkey), codes.join(QStringLiteral(", "))));
}

// No reconnecting is needed, because the handlers look up m_currentHotkey at each event.
// m_modifierHeld has to be cleared here: the old key's release is filtered out after the switch
// and could not clear it.
void TranslatorHotkeyMonitor::setHotkey(TranslatorHotkeyType hotkey)
{
    m_currentHotkey = hotkey;
    m_awaitingSecondDown = false;
    m_modifierHeld = false;
    m_contaminated = false;
}

// Only marks the hold; the release in handleModifier then drops the sequence. A key pressed
// between two taps, with the modifier up, has no effect.
void TranslatorHotkeyMonitor::handleKeyPress()
{
    if (m_modifierHeld)
        m_contaminated = true;
}

void TranslatorHotkeyMonitor::handleModifierChange(quint16 keyCode, quint64 flags)
{
    if (!keyCodes(m_currentHotkey).contains(keyCode))
        return;
    const quint64 mask = flagMask(m_currentHotkey);
    // Both keys of the pair share one flag, so a left tap followed by a right tap counts as a
    // double tap.
    handleModifier((flags & mask) == mask);
}

// Event times are used only if both moments have one, so the two clocks are never mixed. Across a
// wrap, from 4294967290 to 10 gives 16 ms.
Scheduler::Clock::duration TranslatorHotkeyMonitor::elapsed(const Moment &from, const Moment &to)
{
    // The server's millisecond clock wraps after 49 days; the signed difference survives a wrap.
    if (from.eventTime != 0 && to.eventTime != 0)
        return std::chrono::milliseconds(qint32(to.eventTime - from.eventTime));
    return to.handled - from.handled;
}

// With presses at 0 and 300 ms and a release at 100 ms, the release leaves the sequence waiting
// and the second press hits. With the second press at 400 ms, the interval is over 350 ms and that
// press becomes a new first one.
void TranslatorHotkeyMonitor::handleModifier(bool down)
{
    // The event time is read while the change is being handled, before a later event can replace
    // it.
    const Moment now{m_scheduler.now(), m_keys.lastEventTime()};
    if (!down) {
        const Scheduler::Clock::duration held = elapsed(m_currentHoldStart, now);
        m_modifierHeld = false;
        // A hold of exactly 500 ms still passes. A clean short release changes nothing but
        // m_modifierHeld, so the sequence goes on waiting.
        if (held > kMaxTapHoldDuration) {
            log(QStringLiteral("长按 %1ms，作废本次序列").arg(milliseconds(held)));
            m_awaitingSecondDown = false;
            m_contaminated = false;
        } else if (m_contaminated) {
            log(QStringLiteral("含组合键，作废本次序列"));
            m_awaitingSecondDown = false;
            m_contaminated = false;
        }
        return;
    }

    m_modifierHeld = true;
    m_currentHoldStart = now;
    const Scheduler::Clock::duration interval = elapsed(m_lastDownTime, now);
    if (m_awaitingSecondDown && !m_contaminated && interval <= kDoubleTapThreshold) {
        // Ending the sequence here makes a third quick press count as a first one, so three taps
        // trigger once, not twice.
        m_awaitingSecondDown = false;
        m_contaminated = false;
        m_lastDownTime = {};
        log(QStringLiteral("🎯 双击命中（间隔 %1ms）").arg(milliseconds(interval)));
        // Checked at the hit, so switching the translator on or off takes effect without
        // restarting the monitor.
        if (!m_settings.translatorEnabled()) {
            log(QStringLiteral("但 translatorEnabled=false，不弹面板"));
            return;
        }
        // The monitor may be gone by the time the posted call runs, hence the QPointer.
        m_scheduler.post([self = QPointer(this)] {
            if (self && self->onTrigger)
                self->onTrigger();
        });
        return;
    }
    log(QStringLiteral("第一次按下 %1，等待第二次").arg(rawValue(m_currentHotkey)));
    m_lastDownTime = now;
    m_awaitingSecondDown = true;
    m_contaminated = false;
}

// The line is printed at once, but onLog gets it on a later turn, and only if it is set by then.
void TranslatorHotkeyMonitor::log(const QString &message)
{
    const QString line = QStringLiteral("[TranslatorHotkey] ") + message;
    printLine(QStringLiteral("[ParlendoAi]") + line);
    m_scheduler.post([self = QPointer(this), line] {
        if (self && self->onLog)
            self->onLog(line);
    });
}

}  // namespace parlendo
