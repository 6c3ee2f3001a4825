/*
 * Refuses each load with a backendUnavailable error, posted to the event loop so that the
 * completion runs after load has returned.
 */
#include "correction/mlxruntime.h"

#include "correction/correctionerror.h"

#include <QCoreApplication>

namespace parlendo {

void UnavailableMLXRuntime::load(const QString &, LoadCompletion done)
{
    const Error error = CorrectionError::backendUnavailable(QStringLiteral("mlx runtime unavailable")).toError();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(done), error] { done(error); }, Qt::QueuedConnection);
}

}  // namespace parlendo
