#pragma once

#include "settings/sharedmodels.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace parlendo {

// The markers a chat model ends its turn with, in the order they are tested.
inline constexpr const char16_t *kStopMarkers[] = {u"<end_of_turn>", u"<|im_end|>", u"<|eot_id|>"};

// `text` without a stop marker it ends with (the first marker in order that matches); nothing
// when it ends with none. A marker with text after it is not a stop.
std::optional<QString> cutTrailingStopMarker(const QString &text);

// The output side of a streamed generation, shared by the back ends: collects the pieces, cuts a
// trailing stop marker, stops a translation that loops, and hands the new text out in batches of
// more than 31 characters or after 0.08 s. Joined, the batches equal the text before trimming,
// except that the leading part of a marker that arrived over several pieces may have gone out.
// Used by one thread; `handOut` is called on it.
class StreamChunker {
public:
    using Clock = std::chrono::steady_clock;
    using HandOut = std::function<void(const QString &text)>;
    using Now = std::function<Clock::time_point()>;

    StreamChunker(SessionMode mode, HandOut handOut, Now now = &Clock::now);

    // Takes the next piece; false once the stream must end (a stop marker or a loop).
    bool add(const QString &piece);
    // Hands out what is pending and answers the final text (untrimmed).
    QString finish();
    // Drops what is pending without handing it out (a cancelled generation).
    void discard() { m_pending.clear(); }

    const QString &output() const { return m_output; }
    // True once add() ended the stream because a translation repeats itself.
    bool looped() const { return m_looped; }

private:
    void handOutPending();

    SessionMode m_mode;
    HandOut m_handOut;
    Now m_now;
    QString m_output;
    QString m_pending;
    Clock::time_point m_lastHandOut;
    bool m_looped = false;
};

}  // namespace parlendo
