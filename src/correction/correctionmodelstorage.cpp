/*
 * Maps model ids to paths under one folder, and tests or deletes what lies there. The path
 * functions check the id first and answer an empty path for a bad one; the presence tests and
 * deletes stop at that empty path. A GGUF model is one file, an MLX model a folder.
 */
#include "correction/correctionmodelstorage.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parlendo {

namespace {

// Removes what is at `path` without following a symbolic link out of the folder.
bool removeItem(const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows links, so the link test keeps removeRecursively() from emptying the folder a
    // link points to.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    // exists() is false for a dangling link; the second test lets such a link through to be
    // removed.
    if (!info.exists() && !info.isSymLink())
        return false;
    return QFile::remove(path);
}

}  // namespace

bool isValidCorrectionModelId(const QString &id)
{
    if (id.isEmpty() || id == u"." || id == u"..")
        return false;
    return !id.contains(u'/') && !id.contains(QChar(u'\0'));
}

QString correctionModelsDirectory()
{
    const QString dir = AppPaths::dataDir() + QStringLiteral("/correction-models");
    QDir().mkpath(dir);
    return dir;
}

QString ggufModelPath(const QString &id)
{
    if (!isValidCorrectionModelId(id))
        return {};
    return correctionModelsDirectory() + u'/' + id + QStringLiteral(".gguf");
}

QString mlxModelPath(const QString &id)
{
    if (!isValidCorrectionModelId(id))
        return {};
    return correctionModelsDirectory() + QStringLiteral("/mlx-") + id;
}

bool isGGUFModelDownloaded(const QString &id)
{
    const QString path = ggufModelPath(id);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool isMLXModelDownloaded(const QString &id)
{
    const QString path = mlxModelPath(id);
    // Without the empty test a bad id would look for "/config.json" at the root.
    return !path.isEmpty() && QFileInfo::exists(path + QStringLiteral("/config.json"));
}

bool deleteGGUFModel(const QString &id)
{
    const QString path = ggufModelPath(id);
    return !path.isEmpty() && removeItem(path);
}

bool deleteMLXModel(const QString &id)
{
    const QString path = mlxModelPath(id);
    return !path.isEmpty() && removeItem(path);
}

}  // namespace parlendo
