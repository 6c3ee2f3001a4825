#pragma once

#include "core/result.h"
#include "platform/audio/audiobuffer.h"

#include <QObject>

#include <vector>

namespace parlendo {

// A finished local recording: mono float buffers at the capture rate.
struct LocalRecording {
    std::vector<AudioBuffer> buffers;
    double sampleRate = 0;
};

// The microphone recording of the local engines. start() prepares the input and starts capturing
// into memory; the recording stays readable after stop() until the next start(). Levels and the
// audio-configuration change arrive on the GUI thread.
class LocalAudioCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the capture ahead of start(), which then only waits for what the sound system still
    // has to do: work done between the two overlaps the sound system's. Optional.
    virtual void prepareStart() {}
    // The failure carries the platform's description; nothing is recording afterwards.
    virtual Result<void> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Moves the recording out after stop(); the capture keeps an empty list at the same rate.
    virtual LocalRecording takeRecording() = 0;

signals:
    void levelMeasured(float level);
    // The input device or its format changed under a running capture.
    void configurationChanged();
    // A line for the session log.
    void logLine(const QString &line);
    // Silence followed speech for `seconds`; the session ends as on a hotkey release.
    void silenceDetected(double seconds);
};

}  // namespace parlendo
