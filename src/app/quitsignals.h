#pragma once

#include <QObject>

class QSocketNotifier;

namespace parlendo {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the GUI thread, so the app quits as its quit
// row does (defaults written) instead of dying mid-write. One instance per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

}  // namespace parlendo
