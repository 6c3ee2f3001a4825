#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// The install script the app leaves behind when it replaces itself. It is started detached as
//     /bin/bash SCRIPT PID UNPACK SOURCE PREFIX LOG [WATCH_SECONDS]
// and every path reaches it as an argument, so no character of a path is ever read as shell text.
// It waits for PID to end, then trades the installed tree at PREFIX for the new one at SOURCE
// (inside the unpack folder UNPACK, on the same filesystem): in one step through the new binary's
// exchange mode, or, where the filesystem refuses that, by two renames with the old tree kept in
// UNPACK/previous. It starts the new app and keeps the old tree until the new one has run
// WATCH_SECONDS (10); should it end sooner with a non-zero status or a signal, the old tree goes
// back and starts. Every failure leaves an app at PREFIX and starts it. Lines go to LOG.
namespace SelfInstall {
inline constexpr char kScriptName[] = "parlendo-update.sh";
inline constexpr char kLogName[] = "parlendo-update.log";
inline constexpr int kWatchSeconds = 10;

QString scriptText();
QStringList scriptArguments(const QString &scriptPath, qint64 pid, const QString &unpackFolder, const QString &source,
                            const QString &prefix, const QString &logPath);
// Writes the script atomically with mode 0700.
Result<void> writeScript(const QString &path);
}  // namespace SelfInstall

// The binary's exchange mode, which the install script calls as
//     parlendoai --exchange A B
// to swap two paths in one step (renameat2 with RENAME_EXCHANGE): at no moment is either path
// missing. Exit status 0 when swapped; 1 (with a line on standard error) when the filesystem or the
// paths refuse, and the script then falls back to renames.
namespace ExchangeMode {
inline constexpr char kFlag[] = "--exchange";

// Swaps the two paths; the error text names the reason.
Result<void> exchangePaths(const QString &a, const QString &b);

// For main(), before anything else starts: the exit status when argv asks for the exchange mode,
// nothing otherwise. Uses no Qt application object.
std::optional<int> run(int argc, char **argv);
}  // namespace ExchangeMode

}  // namespace parlendo
