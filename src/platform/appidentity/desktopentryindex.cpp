/*
 * Keeps the desktop entries of a list of folders in memory and finds them by id or by window
 * class. Each lookup with something to find first compares the folders' modification stamps with
 * those of the last reading, and reads everything again when they differ or were too fresh to rely
 * on. The cache is filled inside const methods, so a lookup can replace the entries another one is
 * going through.
 */
#include "platform/appidentity/desktopentryindex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace parlendo {

namespace {

// Desktop files are small; anything larger is not one and is not read whole.
constexpr qint64 kMaxDesktopFileSize = 256 * 1024;

// How far a folder's stamp may lag behind the change it records: file systems stamp with a coarse
// clock (a tick of a few milliseconds, seconds on some), so a change made right after a read can
// leave the stamp unmoved. A folder stamped this close to a read is read again next time.
constexpr qint64 kStampGranularityNs = 2'000'000'000;

// Nanoseconds since the epoch, or -1 when the folder cannot be examined. A missing folder thus
// compares equal until it appears, which then triggers a new reading.
qint64 modificationStamp(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

qint64 nowNs()
{
    // File stamps follow the wall clock, so a monotonic clock could not be compared with them.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The escapes a desktop-entry string value may hold: \s \n \t \r \\.
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Both characters are consumed together, so an escaped backslash followed by n gives a
        // backslash and an n, not a line feed.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        // Handles the escaped backslash, and also unknown escapes, which lose their backslash.
        default:
            out += next;
            break;
        }
    }
    return out;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(const QString &id, const QByteArray &content)
{
    DesktopEntry entry{id, {}, {}};
    QString type;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    bool hidden = false;
    for (const QByteArray &rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Other groups, such as those for actions, have a Name of their own that must not
            // replace the main one.
            inMainGroup = line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inMainGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimmed before unescaping, so a leading space written as \s survives. Translated keys
        // such as Name[de] match none of the keys below and are ignored.
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (key == u"Name")
            entry.name = value;
        else if (key == u"StartupWMClass")
            entry.startupWMClass = value;
        else if (key == u"Type")
            type = value;
        else if (key == u"Hidden")
            hidden = value == u"true";
    }
    // A missing Type is accepted; one that is given must be Application.
    if (!sawMainGroup || hidden || (!type.isEmpty() && type != u"Application"))
        return std::nullopt;
    return entry;
}

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirs) : m_dirs(std::move(applicationDirs)) {}

QStringList DesktopEntryIndex::defaultApplicationDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<DesktopEntry> DesktopEntryIndex::findById(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    for (const DesktopEntry &entry : m_entries) {
        // Ids that differ only in case are merged on reading, so at most one entry can match.
        if (entry.id.compare(id, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::findForWindowClass(const QString &instance,
                                                                  const QString &windowClass) const
{
    refreshIfChanged();
    for (const QString &wanted : {windowClass, instance}) {
        // Entries without a StartupWMClass hold an empty string, which an empty name would match.
        if (wanted.isEmpty())
            continue;
        for (const DesktopEntry &entry : m_entries) {
            if (entry.startupWMClass == wanted)
                return entry;
        }
    }
    // Ids are tried only after no entry has claimed either name through StartupWMClass. That match
    // is exact, this one ignores case.
    for (const QString &wanted : {windowClass, instance}) {
        if (auto entry = findById(wanted))
            return entry;
    }
    return std::nullopt;
}

QList<qint64> DesktopEntryIndex::folderStamps() const
{
    QList<qint64> stamps;
    for (const QString &dir : m_dirs)
        stamps.append(modificationStamp(dir));
    return stamps;
}

void DesktopEntryIndex::refreshIfChanged() const
{
    // Taken before the files are read: a change during the reading then moves the stamp away from
    // the stored one, and the next lookup reads again.
    const QList<qint64> stamps = folderStamps();
    if (m_loaded && stamps == m_stamps && !m_unsettled)
        return;
    const qint64 readAt = nowNs();
    m_loaded = true;
    m_stamps = stamps;
    // A folder stamped 1 s before readAt lies within the 2 s margin and is read again next time;
    // one stamped 3 s before is settled. A stamp in the future also counts as unsettled, while -1
    // does not.
    m_unsettled = std::any_of(stamps.begin(), stamps.end(),
                              [readAt](qint64 stamp) { return stamp > readAt - kStampGranularityNs; });
    m_entries.clear();
    QSet<QString> seen;
    for (const QString &dir : m_dirs) {
        const QDir root(dir);
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = root.relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            // A file in a subfolder gets the folder in its id: kde/foo.desktop becomes kde-foo.
            id.replace(u'/', u'-');
            if (seen.contains(id.toLower()))
                continue;
            // Noted before the file is checked or parsed, so the first file with an id claims it.
            // A hidden or unreadable entry in an earlier folder thereby also masks the one of the
            // same id in a later folder.
            seen.insert(id.toLower());
            QFile file(path);
            if (file.size() > kMaxDesktopFileSize || !file.open(QIODevice::ReadOnly))
                continue;
            if (auto entry = parseDesktopEntry(id, file.readAll()))
                m_entries.append(*entry);
        }
    }
}

}  // namespace parlendo
