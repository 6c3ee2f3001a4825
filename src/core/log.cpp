/*
 * Sends printed lines to standard output or to an installed sink, one mutex covering both the sink
 * and the writing, and keeps the session log as a bounded list that signals its changes.
 */
#include "log.h"

#include <cstdio>
#include <mutex>

namespace parlendo {

namespace {
std::mutex &printMutex()
{
    static std::mutex m;
    return m;
}
PrintSink &printSink()
{
    static PrintSink sink;
    return sink;
}
}  // namespace

void printLine(const QString &line)
{
    std::lock_guard lock(printMutex());
    // The sink runs with the lock held, so it must not call printLine or setPrintSink: the mutex
    // is not recursive.
    if (printSink()) {
        printSink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setPrintSink(PrintSink sink)
{
    std::lock_guard lock(printMutex());
    printSink() = std::move(sink);
}

void SessionLog::append(const QString &line)
{
    m_lines.append(line);
    if (m_lines.size() > kCapacity)
        m_lines.remove(0, m_lines.size() - kCapacity);
    emit linesChanged();
}

void SessionLog::clear()
{
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    emit linesChanged();
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace parlendo
