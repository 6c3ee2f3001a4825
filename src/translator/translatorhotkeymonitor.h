#pragma once

#include "core/scheduler.h"
#include "settings/sharedmodels.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace parlendo {

class Accessibility;
class ASRSettings;
class ModifierKeySource;

// Recognises a double tap of the translator's modifier (either key of the left/right pair) on the
// shared modifier-key source and calls onTrigger for each one while the translator is enabled. It
// consumes nothing and never stops the source, which the dictation hotkeys share.
//
// A tap is a press held at most 0.5 s; two taps make a hit when their presses are at most 0.35 s
// apart (both inclusive). Times are the key source's event times where it stamps its events, so a
// busy GUI thread (the panel's first build) cannot stretch a quick tap into a long press; else the
// scheduler's clock at the moment each change is handled. A key
// pressed while the modifier is held voids the sequence on its release; other modifiers are
// ignored. onTrigger and onLog run on a later turn of the event loop. GUI thread only; the
// references must outlive the monitor.
class TranslatorHotkeyMonitor final : public QObject {
    Q_OBJECT
public:
    static constexpr Scheduler::Clock::duration kDoubleTapThreshold = std::chrono::milliseconds(350);
    static constexpr Scheduler::Clock::duration kMaxTapHoldDuration = std::chrono::milliseconds(500);

    TranslatorHotkeyMonitor(ModifierKeySource &keys, Scheduler &scheduler, const ASRSettings &settings,
                            const Accessibility &accessibility, QObject *parent = nullptr);

    std::function<void()> onTrigger;
    std::function<void(const QString &line)> onLog;

    // Once, after onTrigger and onLog are set: reads the translator hotkey, logs it with whether the
    // desktop's accessibility is trusted, and starts listening. The X11 key source needs no
    // accessibility, so the listener installs whenever the source runs; otherwise a warning names
    // the source's error and the double tap stays without effect until the next launch. Asks the
    // accessibility bus once, waiting at most its short time-out.
    void start();
    // Listens for another key from now on; a pending sequence of the old key is dropped.
    void setHotkey(TranslatorHotkeyType hotkey);

    TranslatorHotkeyType currentHotkey() const { return m_currentHotkey; }
    bool isInstalled() const { return m_installed; }

    // The key codes of a hotkey's pair, in the order the installation line prints them, and the
    // flag that means it is down.
    static QList<quint16> keyCodes(TranslatorHotkeyType hotkey);
    static quint64 flagMask(TranslatorHotkeyType hotkey);

private:
    // When a key changed: as handled, and as the key source stamped it (0 where it stamps nothing).
    struct Moment {
        Scheduler::Clock::time_point handled{};
        quint32 eventTime = 0;
    };
    static Scheduler::Clock::duration elapsed(const Moment &from, const Moment &to);

    void installEventTap();
    void handleModifierChange(quint16 keyCode, quint64 flags);
    void handleKeyPress();
    void handleModifier(bool down);
    void log(const QString &message);

    ModifierKeySource &m_keys;
    Scheduler &m_scheduler;
    const ASRSettings &m_settings;
    const Accessibility &m_accessibility;
    TranslatorHotkeyType m_currentHotkey = TranslatorHotkeyType::doubleCmd;
    bool m_installed = false;
    Moment m_lastDownTime;
    Moment m_currentHoldStart;
    bool m_awaitingSecondDown = false;
    bool m_modifierHeld = false;
    bool m_contaminated = false;
};

}  // namespace parlendo
