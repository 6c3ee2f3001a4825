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
// Right before the swap it leaves kJournalName in UNPACK, for InstallRecovery to finish what a
// kill cuts short.
namespace SelfInstall {
inline constexpr char kScriptName[] = "parlendo-update.sh";
// What the script leaves in the unpack folder before the swap, each field ended by a NUL: the
// install path, the new tree's path, the log, the watch in seconds, the new tree's folder as
// "device:inode" (it keeps them across the swap), and the script's process id and start time
// (field 22 of /proc/PID/stat), which tell whether it still runs.
inline constexpr char kJournalName[] = "install-journal";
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

// What an app started from a tree (the folder above its bin/) does first: finish an install whose
// script was cut short (a kill, a crash, a logout), so that a kill at any instant ends in a tree that runs. For
// each unpack folder beside the tree whose journal names this tree and whose script no longer
// runs (one app at a time, by a lock on the journal):
// - the swap did not happen, or was undone: the folder is removed; the tree here is the old one;
// - the new tree stands here: it is watched as the script would have watched it. The process
//   forks; the child goes on as the app, the parent waits up to the journal's watch. Should the
//   child end sooner with a non-zero status or a signal, the parent swaps the old tree back,
//   removes the folder and becomes the old tree's app (same arguments); else it removes the
//   folder, which holds the old tree, and ends.
// Lines go to the journal's log.
namespace InstallRecovery {
// For main(), after the exchange mode and before any thread or Qt object exists: the status to
// exit with when this process has finished its part as a watcher, nothing to go on as the app.
std::optional<int> run(int argc, char **argv);
// Whether an install script is still at work on the unpack folder: its journal names a script
// that runs.
bool isUnderWay(const QString &unpackFolder);
}  // namespace InstallRecovery

}  // namespace parlendo
