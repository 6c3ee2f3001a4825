#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

namespace parlendo {

// An installed or downloaded tree of the app: a folder holding bin/parlendoai and the marker
// ".parlendoai-self-update", a JSON object naming the tree's version and every file in it:
//     {"version": "1.2.0", "files": ["bin/parlendoai", "lib/libonnxruntime.so", ...]}
// Paths are relative to the tree, "/"-separated; folders are implied by the files under them.
namespace UpdateTree {
inline constexpr char kMarkerName[] = ".parlendoai-self-update";
inline constexpr char kBinaryPath[] = "bin/parlendoai";
// The name of the folders updates are unpacked into, beside the installed tree.
inline constexpr char kUnpackPrefix[] = ".parlendoai-update-";

struct Marker {
    QString version;
    QStringList files;
};

// Reads a tree's marker; an error when it is missing, not a regular file or not of the form above.
Result<Marker> readMarker(const QString &treePath);

// True when the folder holds the marker and bin/parlendoai as regular files (not links), with bin
// a real folder.
bool isAppTree(const QString &folder);

// Searches an unpacked update for the app: at each level, entries sorted by name, links skipped,
// the first folder that is an app tree wins, then the folders are searched in the same order
// ("__MACOSX" never). The folder itself is never the result. noAppInArchive when nothing is found.
Result<QString> findAppTree(const QString &unpackFolder);

// Every symbolic link under `folder` must resolve, after unpacking, to something inside `root`
// (relative targets only); extractFailed names the first that does not.
Result<void> checkLinksStayInside(const QString &folder, const QString &root);

// The installed tree the running app may replace: the folder above bin/ of the executable, holding
// the marker, with nothing in it the marker does not list, and writable together with its parent
// (the tree is moved whole, which rewrites its "..").
struct InstallPrefix {
    QString path;    // canonical
    QString parent;  // canonical
    QString version;
};
Result<InstallPrefix> qualifyInstallPrefix(const QString &executablePath);

// The tree's desktop entry names the tree's binary in its Exec= lines; a packed tree still names
// the folder it was packed from.
inline constexpr char kDesktopEntryPath[] = "share/applications/com.dev.ParlendoAi.desktop";

// The entry's text with the program of every Exec= line (its first argument, quoted or not)
// replaced by `executable`; the arguments after it and every other line stay as they are.
QByteArray relocatedDesktopEntry(const QByteArray &text, const QString &executable);

// Makes the desktop entry of the tree at `treePath` name <installPath>/bin/parlendoai, where the
// tree is going to live. A tree without an entry (or with a link in its place) is left alone.
Result<void> relocateDesktopEntry(const QString &treePath, const QString &installPath);

// A version text as it may appear in a file name: every "/" and NUL becomes "_".
QString fileNameSafeVersion(const QString &version);
}  // namespace UpdateTree

}  // namespace parlendo
