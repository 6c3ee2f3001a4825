#pragma once

#include "core/result.h"

#include <QString>

namespace parlendo {

// The updater's failures. Each message is what the user is shown; the code and detail go to the log.
namespace UpdateError {
inline constexpr char kExtractFailed[] = "extractFailed";
inline constexpr char kSignatureInvalid[] = "signatureInvalid";
inline constexpr char kNoAppInArchive[] = "noAppInArchive";
inline constexpr char kDownload[] = "download";
inline constexpr char kInstall[] = "install";
inline constexpr char kCancelled[] = "cancelled";

// "解压失败: " + detail
Error extractFailed(const QString &detail);
// "安全验证失败: " + detail
Error signatureInvalid(const QString &detail);
// "压缩包中未找到应用程序"
Error noAppInArchive();
Error download(const QString &message);
Error install(const QString &message);
Error cancelled();
}  // namespace UpdateError

}  // namespace parlendo
