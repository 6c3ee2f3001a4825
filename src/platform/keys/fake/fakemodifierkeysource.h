#pragma once

#include "platform/keys/modifierkeysource.h"

namespace parlendo {

// A key source driven by the test: change() emits as if the user pressed or released a key;
// failing starts can be queued to exercise retries.
class FakeModifierKeySource final : public ModifierKeySource {
public:
    using ModifierKeySource::ModifierKeySource;

    Result<void> start() override
    {
        ++m_startCount;
        if (m_failuresLeft > 0) {
            --m_failuresLeft;
            return Error::make(QStringLiteral("keys.unavailable"), QStringLiteral("fake start failure"));
        }
        m_running = true;
        return {};
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    quint32 lastEventTime() const override { return m_lastEventTime; }
    void watchKeys(const QList<quint16> &keyCodes) override { m_watchedKeys = keyCodes; }
    void setOwnKeysSending(bool sending) override { m_ownKeysSending = sending; }

    // Delivers a change only while running, as the real source does.
    void change(quint16 keyCode, quint64 flags)
    {
        if (m_running)
            emit modifiersChanged(keyCode, flags);
    }
    // A non-modifier key goes down (only while running).
    void pressKey()
    {
        if (m_running)
            emit keyPressed();
    }
    // The desktop's answer to a binding source's request.
    void answer(const KeyBindingState &state) { reportBinding(state); }
    const QList<quint16> &watchedKeys() const { return m_watchedKeys; }
    bool ownKeysSending() const { return m_ownKeysSending; }
    void setLastEventTime(quint32 time) { m_lastEventTime = time; }
    void failNextStarts(int count) { m_failuresLeft = count; }
    int startCount() const { return m_startCount; }

private:
    bool m_running = false;
    int m_failuresLeft = 0;
    int m_startCount = 0;
    quint32 m_lastEventTime = 0;
    QList<quint16> m_watchedKeys;
    bool m_ownKeysSending = false;
};

}  // namespace parlendo
