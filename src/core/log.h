#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace parlendo {

// The two channels the app writes to, kept apart on purpose:
//  - printLine: service and trace lines on standard output only; nothing keeps them;
//  - SessionLog: the lines a voice session reports to its log callback; the debug-log page shows the
//    last 200 of them.

// Writes one line to standard output (thread-safe; a line is never interleaved with another).
void printLine(const QString &line);

// Tests capture standard-output lines by installing a sink; nullptr restores standard output.
using PrintSink = std::function<void(const QString &line)>;
void setPrintSink(PrintSink sink);

// "true" / "false", as log lines spell flags.
QString boolText(bool value);

// The in-memory tail of the session log (GUI thread).
class SessionLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)
public:
    static constexpr int kCapacity = 200;

    using QObject::QObject;

    void append(const QString &line);
    void clear();
    QStringList lines() const { return m_lines; }

signals:
    void linesChanged();

private:
    QStringList m_lines;
};

}  // namespace parlendo
