/*
 * Recognises, checks and adjusts app trees on disk, both the freshly unpacked one and the
 * installed one. For an unpacked update the order is findAppTree, checkLinksStayInside,
 * readMarker, then relocateDesktopEntry, which writes into the tree and so relies on the link
 * check before it. qualifyInstallPrefix works on the running app instead and uses the same marker
 * to decide whether its folder may be replaced whole. No state is kept between calls: the file
 * system and the marker are read anew each time.
 */
#include "updates/updatetree.h"

#include "platform/loginitem/linux/xdgautostartloginitem.h"
#include "updates/updateerror.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace parlendo::UpdateTree {

namespace fs = std::filesystem;

namespace {

// The unpack folder itself is depth 0, so folders down to depth 32 are listed and the recursion
// cannot run away on a deeply nested archive.
constexpr int kMaxSearchDepth = 32;
constexpr qint64 kMaxMarkerBytes = 4 * 1024 * 1024;

fs::path toPath(const QString &path) { return fs::path(path.toStdString()); }
QString fromPath(const fs::path &path) { return QString::fromStdString(path.string()); }

// symlink_status looks at the link itself, so a link to a regular file answers false. A missing or
// unreadable path also gives false, not an exception.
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

// Compares whole path components: /opt/app-old is not inside /opt/app, though the text begins the
// same. The root counts as inside itself. Nothing is resolved here, so both paths must already be
// canonical, or a ".." would be taken as an ordinary name.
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
    // All folders of this level are tested before any is entered. With "a" and "b" side by side, b
    // being an app tree wins over one at a/inner, although "a" sorts first.
    for (const QString &name : names) {
        if (isAppTree(dir.filePath(name)))
            return dir.filePath(name);
    }
    for (const QString &name : names) {
        if (name == QLatin1String("__MACOSX"))
            continue;
        // An error from a subfolder only means nothing was found there; the search goes on with
        // the next one.
        if (Result<QString> found = searchLevel(dir.filePath(name), depth + 1))
            return found;
    }
    return UpdateError::noAppInArchive();
}

// Where the first argument of an Exec= value ends, in the value as the file holds it. The value is
// a string (\s, \n, \t, \r and \\ escaped) holding a command line whose arguments may be quoted
// with "..." (\", \`, \$ and \\ escaped inside).
qsizetype programEnd(const QString &value)
{
    // An unescaped character with the offset just past its source in the value, so an end found in
    // the decoded text can be turned back into a position in the raw one.
    struct Char {
        QChar c;
        qsizetype rawEnd;
    };
    std::vector<Char> chars;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const char escaped = value[i + 1].toLatin1();
            const QChar c = escaped == 's'   ? QChar(' ')
                            : escaped == 'n' ? QChar('\n')
                            : escaped == 't' ? QChar('\t')
                            : escaped == 'r' ? QChar('\r')
                                             : value[i + 1];
            // A known escape takes two raw characters but makes one entry: \s at offset 0 is
            // stored as a space ending at 2. Any other backslash is kept as a character, for the
            // quoting pass to interpret.
            if (escaped == 's' || escaped == 'n' || escaped == 't' || escaped == 'r' || escaped == '\\') {
                chars.push_back({c, ++i + 1});
                continue;
            }
        }
        chars.push_back({value[i], i + 1});
    }
    if (!chars.empty() && chars[0].c == QLatin1Char('"')) {
        for (size_t k = 1; k < chars.size(); ++k) {
            // Inside quotes a backslash shields the next character, so an escaped quote does not
            // end the argument.
            if (chars[k].c == QLatin1Char('\\'))
                ++k;
            else if (chars[k].c == QLatin1Char('"'))
                return chars[k].rawEnd;
        }
        // The quote is never closed: the whole value counts as the program.
        return value.size();
    }
    // An unquoted program stops before the first space, so foo %U gives 3. An escaped \s counts as
    // a space too, because it was decoded above.
    for (size_t k = 0; k < chars.size(); ++k) {
        if (chars[k].c == QLatin1Char(' '))
            return k == 0 ? 0 : chars[k - 1].rawEnd;
    }
    return value.size();
}

}  // namespace

QByteArray relocatedDesktopEntry(const QByteArray &text, const QString &executable)
{
    const QString program = desktopExecArgument(executable);
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // The match is on the start of the line, so TryExec= is left alone, while Exec= lines in
        // every section of the entry are changed.
        if (!line.startsWith(QLatin1String("Exec=")))
            continue;
        const QString value = line.mid(5);
        // With the value /build/bin/parlendoai %U the program ends at 21, and " %U" is carried
        // over behind the new one.
        line = QStringLiteral("Exec=") + program + value.mid(programEnd(value));
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

Result<void> relocateDesktopEntry(const QString &treePath, const QString &installPath)
{
    const fs::path entryPath = toPath(treePath) / kDesktopEntryPath;
    if (!isRegularFile(entryPath))
        return {};
    QFile entry(fromPath(entryPath));
    if (!entry.open(QIODevice::ReadOnly))
        return UpdateError::extractFailed(QStringLiteral("cannot read ") + entry.fileName());
    const QByteArray text =
        relocatedDesktopEntry(entry.readAll(), installPath + QLatin1Char('/') + QLatin1String(kBinaryPath));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the old entry whole.
    QSaveFile file(entry.fileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return UpdateError::extractFailed(QStringLiteral("cannot write ") + file.fileName());
    return {};
}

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
    // The size is tested before readAll, so an oversized marker is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMarkerBytes)
        return Error::make(QStringLiteral("marker"), QStringLiteral("cannot read ") + file.fileName());
    // Text that is not JSON gives a null document and thus an empty object, which the test for
    // version and files then refuses; no separate parse check is needed.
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
    // bin needs its own test: checking bin/parlendoai refuses a link only in the last component
    // and would follow one at bin.
    return isRealDirectory(root) && isRegularFile(root / kMarkerName) && isRealDirectory(root / "bin")
           && isRegularFile(root / kBinaryPath);
}

Result<QString> findAppTree(const QString &unpackFolder) { return searchLevel(unpackFolder, 0); }

Result<void> checkLinksStayInside(const QString &folder, const QString &root)
{
    std::error_code error;
    // The targets below are canonical, so the root must be too; otherwise a link anywhere above it
    // would make every target look outside.
    const fs::path canonicalRoot = fs::canonical(toPath(root), error);
    if (error)
        return UpdateError::extractFailed(QStringLiteral("cannot resolve ") + root);
    // Without the follow option, links to folders are visited as entries but not entered.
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
        // An absolute target is refused even when it points into the tree, since it would still
        // name the unpack folder after the tree has moved.
        if (error || target.is_absolute())
            return UpdateError::extractFailed(QStringLiteral("link with an absolute target: ") + fromPath(link));
        // canonical follows the whole chain and needs the end to exist, so dangling links and
        // loops fail here, and a link to another link is judged by where it finally leads.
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
    // Starting the app through a link elsewhere still leads to the real tree, as the link is
    // resolved first.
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
        // Collects each folder a listed path implies: share/applications/x.desktop adds "share"
        // and "share/applications". The loop ends when indexOf returns -1.
        for (qsizetype slash = file.indexOf(QLatin1Char('/')); slash > 0;
             slash = file.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(file.left(slash));
    }
    // The marker counts as listed even if its own list leaves it out.
    listed.insert(QString::fromLatin1(kMarkerName));
    fs::recursive_directory_iterator it(prefix, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const QString relative = fromPath(it->path().lexically_relative(prefix));
        // is_directory follows links, hence the second test: a link to a folder is treated as a
        // file and must be listed by name.
        const bool isFolder = it->is_directory(error) && !it->is_symlink(error);
        // The check goes one way. An extra file or folder, even an empty folder, refuses the tree;
        // a listed file that is missing does not.
        if (isFolder ? !folders.contains(relative) : !listed.contains(relative))
            return prefixError(QStringLiteral("the installed tree holds a file its marker does not list: ") + relative);
    }
    // An error also ends the loop, so this tells a listing that broke off from one that finished.
    if (error)
        return prefixError(QStringLiteral("cannot list the installed tree: ")
                           + QString::fromStdString(error.message()));
    if (::access(prefix.c_str(), W_OK) != 0 || ::access(prefix.parent_path().c_str(), W_OK) != 0)
        return prefixError(QStringLiteral("the installed tree or its parent folder is not writable"));
    return InstallPrefix{fromPath(prefix), fromPath(prefix.parent_path()), marker->version};
}

}  // namespace parlendo::UpdateTree
