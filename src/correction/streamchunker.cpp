/*
 * Builds the full output piece by piece while a second buffer, m_pending, holds what the receiver
 * has not had yet. add() looks for a stop marker, then for a loop, then whether a batch is due,
 * and a last call to finish() hands out the remainder.
 */
#include "correction/streamchunker.h"

#include "core/graphemes.h"
#include "correction/repetitionloop.h"

namespace parlendo {

namespace {

constexpr qsizetype kHandOutCharacters = 31;  // more than this many pending characters go out
constexpr auto kHandOutInterval = std::chrono::milliseconds(80);
constexpr qsizetype kLoopCheckCharacters = 80;

}  // namespace

std::optional<QString> cutTrailingStopMarker(const QString &text)
{
    for (const char16_t *marker : kStopMarkers) {
        const QStringView view(marker);
        if (text.endsWith(view))
            return text.chopped(view.size());
    }
    return std::nullopt;
}

StreamChunker::StreamChunker(SessionMode mode, HandOut handOut, Now now)
    : m_mode(mode),
      m_handOut(std::move(handOut)),
      m_now(std::move(now)),
      m_lastHandOut(m_now())
{}

bool StreamChunker::add(const QString &piece)
{
    const QString next = m_output + piece;
    if (const std::optional<QString> cut = cutTrailingStopMarker(next)) {
        // With "Hi" collected and " you<|im_end|>" arriving, " you" becomes pending. With
        // "Hi<|im_" collected and "end|>" arriving, the cut text is shorter than m_output and adds
        // nothing.
        if (cut->size() > m_output.size() && cut->startsWith(m_output))
            m_pending += cut->mid(m_output.size());
        m_output = *cut;
        return false;
    }
    m_pending += piece;
    m_output = next;
    if (m_mode == SessionMode::translate && graphemeCount(next) >= kLoopCheckCharacters && detectRepetitionLoop(next)) {
        // The last piece stays pending until finish() or discard().
        m_looped = true;
        return false;
    }
    const Clock::time_point now = m_now();
    if (graphemeCount(m_pending) > kHandOutCharacters || now - m_lastHandOut >= kHandOutInterval) {
        handOutPending();
        m_lastHandOut = now;
    }
    return true;
}

QString StreamChunker::finish()
{
    handOutPending();
    return m_output;
}

void StreamChunker::handOutPending()
{
    if (m_pending.isEmpty())
        return;
    m_handOut(m_pending);
    m_pending.clear();
}

}  // namespace parlendo
