/*
 * Forwards each request to the Whisper service and turns the service's callbacks into queued
 * events on this object. The transcription and its cancelling belong to the service; only a
 * reference to it is kept here, so it must outlive this object.
 */
#include "session/dispatch/whispersessiontranscriber.h"

#include "recognition/localwhisperservice.h"

#include <QMetaObject>
#include <QPointer>

namespace parlendo {

WhisperSessionTranscriber::WhisperSessionTranscriber(LocalWhisperService &service, QObject *parent)
    : QObject(parent),
      m_service(service)
{}

bool WhisperSessionTranscriber::isModelDownloaded(const QString &modelId) const
{
    return LocalWhisperService::isModelDownloaded(modelId);
}

void WhisperSessionTranscriber::transcribe(std::vector<AudioBuffer> buffers, const QString &modelId,
                                           const QString &languageCode, double sampleRate, Log log, Done done)
{
    // The service may answer after this object is destroyed; the guarded pointer then reads null,
    // and the line or answer is dropped instead of reaching its callback.
    const QPointer<WhisperSessionTranscriber> self = this;
    auto later = [self](std::function<void()> work) {
        if (self)
            QMetaObject::invokeMethod(self.data(), std::move(work), Qt::QueuedConnection);
    };
    m_service.transcribe(
        buffers, modelId, languageCode, sampleRate,
        [later, log](const QString &line) { later([log, line] { log(line); }); },
        [later, done](Result<QString> text) { later([done, text = std::move(text)] { done(text); }); });
}

void WhisperSessionTranscriber::cancelTranscription() { m_service.cancelTranscription(); }

}  // namespace parlendo
