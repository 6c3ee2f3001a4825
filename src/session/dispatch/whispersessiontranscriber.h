#pragma once

#include "session/dispatch/localtranscribers.h"

#include <QObject>

namespace parlendo {

class LocalWhisperService;

// The Whisper service as the engine dispatch reaches it. The service answers a missing model or a
// failed resampling from inside its call; here every log line and answer goes through the event
// loop, so the dispatch never sees an answer before its call has returned. GUI thread.
class WhisperSessionTranscriber final : public QObject, public LocalWhisperTranscriber {
    Q_OBJECT
public:
    explicit WhisperSessionTranscriber(LocalWhisperService &service, QObject *parent = nullptr);

    bool isModelDownloaded(const QString &modelId) const override;
    void transcribe(std::vector<AudioBuffer> buffers, const QString &modelId, const QString &languageCode,
                    double sampleRate, Log log, Done done) override;
    void cancelTranscription() override;

private:
    LocalWhisperService &m_service;
};

}  // namespace parlendo
