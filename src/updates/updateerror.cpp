/*
 * Gives update phases their names and builds the updater's errors, each from a fixed code, a
 * detail and a message for the user. Archive and signature failures put fixed Chinese wording
 * before the detail, while download and install failures use the caller's text as both detail and
 * message.
 */
#include "updates/updateerror.h"

#include "updates/updatephase.h"

namespace parlendo {

QString phaseName(AppUpdatePhase::Kind kind)
{
    switch (kind) {
    case AppUpdatePhase::Kind::downloading:
        return QStringLiteral("downloading");
    case AppUpdatePhase::Kind::downloaded:
        return QStringLiteral("downloaded");
    case AppUpdatePhase::Kind::failed:
        return QStringLiteral("failed");
    case AppUpdatePhase::Kind::idle:
        return QStringLiteral("idle");
    case AppUpdatePhase::Kind::installing:
        return QStringLiteral("installing");
    }
    // Reached only by a value outside the enum. With no default case above, compilers can warn
    // when a new kind lacks a name.
    return QStringLiteral("idle");
}

namespace UpdateError {

Error extractFailed(const QString &detail)
{
    return Error::make(QString::fromLatin1(kExtractFailed), detail, QStringLiteral("解压失败: ") + detail);
}

Error signatureInvalid(const QString &detail)
{
    return Error::make(QString::fromLatin1(kSignatureInvalid), detail, QStringLiteral("安全验证失败: ") + detail);
}

Error noAppInArchive()
{
    return Error::make(QString::fromLatin1(kNoAppInArchive), {}, QStringLiteral("压缩包中未找到应用程序"));
}

// The text is shown unchanged, so callers pass wording fit for the user.
Error download(const QString &message) { return Error::make(QString::fromLatin1(kDownload), message, message); }

Error install(const QString &message) { return Error::make(QString::fromLatin1(kInstall), message, message); }

Error cancelled()
{
    return Error::make(QString::fromLatin1(kCancelled), QStringLiteral("cancelled"), QStringLiteral("已取消"));
}

}  // namespace UpdateError

}  // namespace parlendo
