#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace parlendo {

// The install script the app leaves behind when it replaces itself. It is started detached as
//     /bin/bash SCRIPT PID UNPACK SOURCE PREFIX LOG REFUSED [WATCH_SECONDS]
// and every path reaches it as an argument, so no character of a path is ever read as shell text.
// It waits for PID to end, then trades the installed tree at PREFIX for the new one at SOURCE
// (inside the unpack folder UNPACK, on the same filesystem) in one step, through the installed
// binary's exchange mode, so that at every instant PREFIX holds a whole tree. Where that is
// refused nothing is installed: it creates the file REFUSED (the app then offers the browser
// download), removes UNPACK and starts the installed app again. Otherwise it starts the new app and
// keeps the old tree until the new one has run WATCH_SECONDS (10); should it end sooner with a
// non-zero status or a signal, the old tree is swapped back the same way and starts. Lines go to LOG.
namespace SelfInstall {
inline constexpr char kScriptName[] = "parlendo-update.sh";
inline constexpr char kLogName[] = "parlendo-update.log";
inline constexpr char kRefusedName[] = "parlendo-update-refused";
inline constexpr int kWatchSeconds = 10;

QString scriptText();
QStringList scriptArguments(const QString &scriptPath, qint64 pid, const QString &unpackFolder, const QString &source,
                            const QString &prefix, const QString &logPath, const QString &refusedPath);
// Writes the script atomically with mode 0700.
Result<void> writeScript(const QString &path);
}  // namespace SelfInstall

// The binary's exchange mode, which the install script calls as
//     parlendoai --exchange A B
// to swap two paths in one step (renameat2 with RENAME_EXCHANGE): at no moment is either path
// missing. Exit status 0 when swapped; 1 (with a line on standard error) when the filesystem or the
// paths refuse, and the script then installs nothing.
namespace ExchangeMode {
inline constexpr char kFlag[] = "--exchange";

using Exchange = std::function<Result<void>(const QString &a, const QString &b)>;

// Swaps the two paths; the error text names the reason.
Result<void> exchangePaths(const QString &a, const QString &b);

// Whether `exchange` swaps two folders made for the purpose inside `folder` (and so on its
// filesystem); they are removed again.
Result<void> probe(const QString &folder, const Exchange &exchange);

// For main(), before anything else starts: the exit status when argv asks for the exchange mode,
// nothing otherwise. Uses no Qt application object.
std::optional<int> run(int argc, char **argv);
}  // namespace ExchangeMode

}  // namespace parlendo
