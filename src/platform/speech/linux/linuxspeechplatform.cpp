/*
 * Gives the fixed answers of a desktop without speech services, each callback moved into a lambda
 * that later() queues on the event loop.
 */
#include "platform/speech/linux/linuxspeechplatform.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace parlendo {

namespace {

// Answers arrive later, as the system's would, never inside the call.
void later(std::function<void()> work)
{
    // The application object must exist; the work runs on its thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

void LinuxSpeechPlatform::requestAuthorization(std::function<void(SpeechAuthorizationStatus)> answer)
{
    later([answer = std::move(answer)] { answer(SpeechAuthorizationStatus::authorized); });
}

void LinuxSpeechPlatform::reserveLocale(const QString &, std::function<void(Result<bool>)> answer)
{
    // A Result holding the value false, not an error.
    later([answer = std::move(answer)] { answer(false); });
}

void LinuxSpeechPlatform::assetStatus(const QString &, std::function<void(SpeechAssetStatus)> answer)
{
    later([answer = std::move(answer)] { answer(SpeechAssetStatus::unsupported); });
}

}  // namespace parlendo
