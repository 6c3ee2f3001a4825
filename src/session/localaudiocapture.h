#pragma once

#include "core/result.h"

#include <QObject>

namespace parlendo {

// The microphone recording of the local engines. start() prepares the input and starts capturing
// into memory; the recording stays readable after stop() until the next start(). Levels and the
// audio-configuration change arrive on the GUI thread.
class LocalAudioCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The failure carries the platform's description; nothing is recording afterwards.
    virtual Result<void> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    void levelMeasured(float level);
    // The input device or its format changed under a running capture.
    void configurationChanged();
};

}  // namespace parlendo
