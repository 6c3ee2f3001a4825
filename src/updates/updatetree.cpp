#include "updates/updatetree.h"

#include "updates/updateerror.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace parlendo::UpdateTree {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxSearchDepth = 32;
constexpr qint64 kMaxMarkerBytes = 4 * 1024 * 1024;

fs::path toPath(const QString &path) { return fs::path(path.toStdString()); }
QString fromPath(const fs::path &path) { return QString::fromStdString(path.string()); }

bool isRegularFile(const fs::path &path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

bool isRealDirectory(const fs::path &path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

Error prefixError(const QString &detail)
{
    return Error::make(QStringLiteral("selfUpdateUnavailable"), detail, detail);
}

bool isInside(const fs::path &path, const fs::path &root)
{
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

Result<QString> searchLevel(const QString &folder, int depth)
{
    if (depth > kMaxSearchDepth)
        return UpdateError::noAppInArchive();
    QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        if (isAppTree(dir.filePath(name)))
            return dir.filePath(name);
    }
    for (const QString &name : names) {
        if (name == QLatin1String("__MACOSX"))
            continue;
        if (Result<QString> found = searchLevel(dir.filePath(name), depth + 1))
            return found;
    }
    return UpdateError::noAppInArchive();
}

}  // namespace

QString fileNameSafeVersion(const QString &version)
{
    // A NUL would end the name the system sees: the file made would not be the one later removed.
    QString safe = version;
    return safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
}

Result<Marker> readMarker(const QString &treePath)
{
    const fs::path markerPath = toPath(treePath) / kMarkerName;
    if (!isRegularFile(markerPath))
        return Error::make(QStringLiteral("marker"), QStringLiteral("no marker file in ") + treePath);
    QFile file(fromPath(markerPath));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMarkerBytes)
        return Error::make(QStringLiteral("marker"), QStringLiteral("cannot read ") + file.fileName());
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue files = object.value(QLatin1String("files"));
    if (!version.isString() || version.toString().isEmpty() || !files.isArray())
        return Error::make(QStringLiteral("marker"), QStringLiteral("malformed marker in ") + treePath);
    Marker marker{version.toString(), {}};
    for (const QJsonValue &entry : files.toArray()) {
        if (!entry.isString())
            return Error::make(QStringLiteral("marker"), QStringLiteral("malformed file list in ") + treePath);
        marker.files.append(entry.toString());
    }
    return marker;
}

bool isAppTree(const QString &folder)
{
    const fs::path root = toPath(folder);
    return isRealDirectory(root) && isRegularFile(root / kMarkerName) && isRealDirectory(root / "bin")
           && isRegularFile(root / kBinaryPath);
}

Result<QString> findAppTree(const QString &unpackFolder) { return searchLevel(unpackFolder, 0); }

Result<void> checkLinksStayInside(const QString &folder, const QString &root)
{
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(toPath(root), error);
    if (error)
        return UpdateError::extractFailed(QStringLiteral("cannot resolve ") + root);
    fs::recursive_directory_iterator it(toPath(folder), fs::directory_options::none, error);
    if (error)
        return UpdateError::extractFailed(QStringLiteral("cannot list ") + folder);
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            return UpdateError::extractFailed(QStringLiteral("cannot list ") + folder);
        if (!it->is_symlink(error))
            continue;
        const fs::path link = it->path();
        const fs::path target = fs::read_symlink(link, error);
        if (error || target.is_absolute())
            return UpdateError::extractFailed(QStringLiteral("link with an absolute target: ") + fromPath(link));
        const fs::path resolved = fs::canonical(link, error);
        if (error)
            return UpdateError::extractFailed(QStringLiteral("link that does not resolve: ") + fromPath(link));
        if (!isInside(resolved, canonicalRoot))
            return UpdateError::extractFailed(QStringLiteral("link leading outside the app: ") + fromPath(link));
    }
    return {};
}

Result<InstallPrefix> qualifyInstallPrefix(const QString &executablePath)
{
    std::error_code error;
    const fs::path executable = fs::canonical(toPath(executablePath), error);
    if (error)
        return prefixError(QStringLiteral("cannot resolve the running executable"));
    if (executable.filename() != "parlendoai" || executable.parent_path().filename() != "bin")
        return prefixError(QStringLiteral("the executable is not <prefix>/bin/parlendoai: ") + fromPath(executable));
    const fs::path prefix = executable.parent_path().parent_path();
    Result<Marker> marker = readMarker(fromPath(prefix));
    if (!marker)
        return prefixError(marker.error().detail);

    QSet<QString> listed;
    QSet<QString> folders;
    for (const QString &file : marker->files) {
        listed.insert(file);
        for (qsizetype slash = file.indexOf(QLatin1Char('/')); slash > 0;
             slash = file.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(file.left(slash));
    }
    listed.insert(QString::fromLatin1(kMarkerName));
    fs::recursive_directory_iterator it(prefix, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const QString relative = fromPath(it->path().lexically_relative(prefix));
        const bool isFolder = it->is_directory(error) && !it->is_symlink(error);
        if (isFolder ? !folders.contains(relative) : !listed.contains(relative))
            return prefixError(QStringLiteral("the installed tree holds a file its marker does not list: ") + relative);
    }
    if (error)
        return prefixError(QStringLiteral("cannot list the installed tree: ")
                           + QString::fromStdString(error.message()));
    if (::access(prefix.c_str(), W_OK) != 0 || ::access(prefix.parent_path().c_str(), W_OK) != 0)
        return prefixError(QStringLiteral("the installed tree or its parent folder is not writable"));
    return InstallPrefix{fromPath(prefix), fromPath(prefix.parent_path()), marker->version};
}

}  // namespace parlendo::UpdateTree
