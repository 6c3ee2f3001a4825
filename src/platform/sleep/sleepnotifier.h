#pragma once

#include <QObject>

namespace parlendo {

// Tells when the system is about to sleep (suspend or hibernate). Emits on the GUI thread; a
// backend that cannot watch (no system bus) simply never emits.
class SleepNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void willSleep();
};

}  // namespace parlendo
