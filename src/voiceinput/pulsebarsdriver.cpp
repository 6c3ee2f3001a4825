/*
 * Recomputes the bar heights from the clock, the level and the active flag, and announces them
 * only when they differ. The timer and the setters share refresh() for this.
 */
#include "voiceinput/pulsebarsdriver.h"

#include "core/scheduler.h"
#include "voiceinput/pagewidgets.h"

namespace parlendo {

PulseBarsDriver::PulseBarsDriver(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kTickIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PulseBarsDriver::refresh);
}

void PulseBarsDriver::setRms(float rms)
{
    if (rms == m_rms)
        return;
    m_rms = rms;
    emit rmsChanged();
    // Inactive bars do not depend on the level.
    if (m_active)
        refresh();
}

void PulseBarsDriver::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // The timer switches before activeChanged() because `ticking` shares that signal and must
    // already read correctly.
    if (active)
        m_timer.start();
    else
        m_timer.stop();
    emit activeChanged();
    // No tick follows a stop, so this call brings the bars down to rest.
    refresh();
}

void PulseBarsDriver::setBarCount(int count)
{
    count = std::max(count, 0);
    if (count == m_barCount)
        return;
    m_barCount = count;
    emit barCountChanged();
    refresh();
}

void PulseBarsDriver::refresh()
{
    // The clock is read once, so that all bars belong to the same moment of the wave.
    const double seconds = secondsSinceReferenceDate(m_clock());
    QVariantList heights;
    heights.reserve(m_barCount);
    for (int index = 0; index < m_barCount; ++index)
        heights.append(barHeight(index, seconds, m_active, m_rms));
    if (heights == m_heights)
        return;
    m_heights = heights;
    emit heightsChanged();
}

}  // namespace parlendo
