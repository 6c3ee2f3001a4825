/*
 * Copies a model beside its destination under a temporary name, then swaps it in, so an unfinished
 * copy never stands under the final name. copyModelAside clears the staged path and fills it
 * through copyFile or the recursive copyFolder; moveModelIntoPlace later removes the old
 * destination and renames the staged copy. Both delete the staged path when they fail, and both
 * rely on removeModelPath to treat links as links.
 */
#include "models/labcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parlendo {

namespace {

Error copyError(const QString &detail, const QString &message)
{
    return Error::make(QStringLiteral("lab.copy"), detail, message);
}

Result<void> copyFile(const QString &source, const QString &destination)
{
    // QFile::copy refuses to overwrite, so nothing may stand at the destination yet.
    QFile file(source);
    if (!file.copy(destination)) {
        return copyError(
            QStringLiteral("%1 -> %2: %3").arg(source, destination, file.errorString()),
            QStringLiteral("Could not copy “%1”: %2").arg(QFileInfo(source).fileName(), file.errorString()));
    }
    return {};
}

// `ancestors` holds the resolved paths of the folders being copied, outermost first.
Result<void> copyFolder(const QString &source, const QString &destination, QStringList &ancestors)
{
    // Resolving links makes a loop recognisable by its path: if a/b/up links to a, the list holds
    // a and a/b when up resolves to a, and the copy fails instead of recursing without end.
    const QString resolved = QFileInfo(source).canonicalFilePath();
    if (ancestors.contains(resolved)) {
        return copyError(
            QStringLiteral("link cycle at %1").arg(source),
            QStringLiteral("The folder links back into itself at “%1”.").arg(QFileInfo(source).fileName()));
    }
    // mkdir makes one level and fails if the folder exists, so the parent must already be there.
    if (!QDir().mkdir(destination)) {
        return copyError(QStringLiteral("mkdir %1 failed").arg(destination),
                         QStringLiteral("Could not create the folder “%1”.").arg(destination));
    }
    ancestors.append(resolved);
    // QDir::System also lists broken links; they then fail the copy below instead of being left
    // out silently.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = destination + QLatin1Char('/') + entry.fileName();
        Result<void> copied;
        if (entry.isDir())
            copied = copyFolder(entry.filePath(), target, ancestors);
        else if (entry.isFile())
            copied = copyFile(entry.filePath(), target);
        else
            copied = copyError(QStringLiteral("not a file or folder: %1").arg(entry.filePath()),
                               QStringLiteral("“%1” is a broken link or not a regular file.").arg(entry.fileName()));
        if (!copied)
            return copied;
    }
    // Only enclosing folders count as a cycle: two sibling links to one folder are both copied.
    ancestors.removeLast();
    return {};
}

}  // namespace

bool removeModelPath(const QString &path)
{
    const QFileInfo info(path);
    // Links come first because isDir() follows them: removeRecursively on a linked folder would
    // empty its target, and exists() is false for a broken link.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    // Nothing at the path counts as success, which a first import needs.
    return true;
}

QString stagedModelPath(const QString &destination) { return destination + QStringLiteral(".part"); }

Result<void> copyModelAside(const QString &source, const QString &destination)
{
    const QString part = stagedModelPath(destination);
    removeModelPath(part);
    Result<void> copied;
    if (QFileInfo(source).isDir()) {
        QStringList ancestors;
        copied = copyFolder(source, part, ancestors);
    } else {
        copied = copyFile(source, part);
    }
    if (!copied)
        removeModelPath(part);
    return copied;
}

Result<void> moveModelIntoPlace(const QString &destination)
{
    const QString part = stagedModelPath(destination);
    Result<void> moved;
    // The old copy has to go first, as the rename does not replace an existing target.
    if (!removeModelPath(destination)) {
        moved = copyError(QStringLiteral("cannot remove %1").arg(destination),
                          QStringLiteral("Could not replace the earlier copy at “%1”.").arg(destination));
    } else if (!QDir().rename(part, destination)) {
        moved = copyError(QStringLiteral("rename %1 failed").arg(part),
                          QStringLiteral("Could not move the copy into place at “%1”.").arg(destination));
    }
    if (!moved)
        removeModelPath(part);
    return moved;
}

}  // namespace parlendo
