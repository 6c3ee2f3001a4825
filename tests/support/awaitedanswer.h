#pragma once

#include <QObject>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <optional>

namespace parlendo::test {

// How long a test waits for a service's answer. A generation or recognition that takes a third
// of a second alone takes 5–20 s on a machine whose every core is busy several times over.
inline constexpr int kAnswerTimeoutMs = 90'000;

// One answer a service posts back through the event loop, and a wait for it. The answer lands in
// state shared with the callback, so one that comes after the wait gave up (or after the test's
// frame is gone) is stored harmlessly instead of written through a dangling reference.
template <typename T>
class AwaitedAnswer {
public:
    std::function<void(T)> callback() const
    {
        return [state = m_state](T value) {
            state->value.emplace(std::move(value));
            state->notifier.setObjectName(QStringLiteral("answered"));
        };
    }

    // The answer, waiting for it with the event loop running when it has not come yet; nothing
    // when it did not come in time.
    const std::optional<T> &wait(int timeoutMs = kAnswerTimeoutMs) const
    {
        if (!m_state->value) {
            QSignalSpy spy(&m_state->notifier, &QObject::objectNameChanged);
            spy.wait(timeoutMs);
        }
        return m_state->value;
    }
    bool hasAnswer() const { return m_state->value.has_value(); }

private:
    struct State {
        QObject notifier;
        std::optional<T> value;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace parlendo::test
