/*
 * Names the asset states and implements the bounded queue between the audio producer and the
 * analyzer. yield() adds at the back and take() removes from the front, both under m_mutex, while
 * finish() only stops further adding.
 */
#include "platform/speech/speechrecognition.h"

namespace parlendo {

QString rawValue(SpeechAssetStatus status)
{
    switch (status) {
    case SpeechAssetStatus::unsupported:
        return QStringLiteral("unsupported");
    case SpeechAssetStatus::supported:
        return QStringLiteral("supported");
    case SpeechAssetStatus::downloading:
        return QStringLiteral("downloading");
    case SpeechAssetStatus::installed:
        return QStringLiteral("installed");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

void AnalyzerInputStream::yield(Buffer buffer)
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_buffers.push_back(std::move(buffer));
    // With a capacity of 64, the 65th unread buffer pushes out the first.
    while (m_buffers.size() > m_capacity)
        m_buffers.pop_front();
}

void AnalyzerInputStream::finish()
{
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

bool AnalyzerInputStream::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::optional<AnalyzerInputStream::Buffer> AnalyzerInputStream::take()
{
    std::lock_guard lock(m_mutex);
    if (m_buffers.empty())
        return std::nullopt;
    Buffer buffer = std::move(m_buffers.front());
    m_buffers.pop_front();
    return buffer;
}

size_t AnalyzerInputStream::size() const
{
    std::lock_guard lock(m_mutex);
    return m_buffers.size();
}

}  // namespace parlendo
