/*
 * Each beat compares the monotonic clock with the previous beat plus kBeat, so a blocked event
 * loop shows up as one late beat.
 */
#include "guiheartbeat.h"

#include "monotonicclock.h"

namespace parlendo::bench {

GuiHeartbeat::GuiHeartbeat(StallSink onStall, QObject *parent) : QObject(parent), m_onStall(std::move(onStall))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kBeat);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { beat(); });
}

void GuiHeartbeat::start()
{
    // Zero means no previous beat, so the time between stop() and start() does not count as a
    // stall.
    m_lastNs = 0;
    m_timer.start();
}

void GuiHeartbeat::stop() { m_timer.stop(); }

void GuiHeartbeat::beat()
{
    const qint64 now = test::monotonicNs();
    const qint64 due = m_lastNs + std::chrono::nanoseconds(kBeat).count();
    if (m_lastNs > 0 && now - due > std::chrono::nanoseconds(kStall).count())
        m_onStall({due, now});
    m_lastNs = now;
}

}  // namespace parlendo::bench
