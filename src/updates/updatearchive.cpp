/*
 * Unpacks a zip into a folder on a worker thread that has its own working directory. Each entry
 * passes a check of count, name, type and permissions before its header, data and closing step go
 * to the disk writer, and the first failure ends the run. Entry and byte totals and the names
 * already seen build up over the whole archive. Links are resolved in one last pass, once all
 * entries are on disk.
 */
#include "updates/updatearchive.h"

#include "updates/updateerror.h"
#include "updates/updatetree.h"

#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace parlendo {

namespace {

struct ReadFree {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive *a) const { archive_write_free(a); }
};
using ReaderPtr = std::unique_ptr<archive, ReadFree>;
using WriterPtr = std::unique_ptr<archive, WriteFree>;

// NO_OVERWRITE makes libarchive keep a file that is already there, which is why repeated names are
// caught in admit() and not left to the writer.
constexpr int kWriteFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                            | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_NO_OVERWRITE;

QString archiveText(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}

QString entryName(archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    return name ? QString::fromUtf8(name) : QString();
}

// The path an entry lands on: "./a//b/" and "a/b" are one file.
QString landingPath(const QString &name)
{
    // Splitting "./bin//app" gives ".", "bin" and "app", which join to "bin/app". A ".." part
    // stays in, since the writer's flags refuse it later.
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(QLatin1Char('/'));
}

class ZipUnpacker {
public:
    ZipUnpacker(const UnpackLimits &limits, const std::function<bool()> &cancelled)
        : m_limits(limits),
          m_cancelled(cancelled)
    {}

    Result<void> run(const QString &archivePath)
    {
        ReaderPtr reader(archive_read_new());
        WriterPtr writer(archive_write_disk_new());
        if (!reader || !writer)
            return UpdateError::extractFailed(QStringLiteral("out of memory"));
        // Zip is the one format registered, so the open below fails on other kinds of archive.
        archive_read_support_format_zip_seekable(reader.get());
        archive_write_disk_set_options(writer.get(), kWriteFlags);
        if (archive_read_open_filename(reader.get(), archivePath.toLocal8Bit().constData(), 64 * 1024) != ARCHIVE_OK)
            return UpdateError::extractFailed(archiveText(reader.get()));
        archive_entry *entry = nullptr;
        for (;;) {
            // An empty std::function throws when called, so it is tested first; without one the
            // run cannot be cancelled.
            if (m_cancelled && m_cancelled())
                return UpdateError::cancelled();
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                break;
            // libarchive's failure codes are negative and ARCHIVE_WARN lies above ARCHIVE_FAILED
            // and ARCHIVE_FATAL, so "less than" lets warnings through and stops on real errors.
            if (status < ARCHIVE_WARN)
                return UpdateError::extractFailed(archiveText(reader.get()));
            if (Result<void> written = writeEntry(reader.get(), writer.get(), entry); !written)
                return written;
        }
        // The disk writer puts off some folder attributes until it is closed, so an error can
        // first show up here. Unlike the steps above, this one accepts no warning.
        if (archive_write_close(writer.get()) != ARCHIVE_OK)
            return UpdateError::extractFailed(archiveText(writer.get()));
        return {};
    }

private:
    Result<void> admit(archive_entry *entry)
    {
        const QString name = entryName(entry);
        // Folders and links count too. With a limit of 20000, entry 20001 is the first one
        // refused.
        if (++m_entries > m_limits.maxEntries)
            return UpdateError::extractFailed(QStringLiteral("more than %1 entries").arg(m_limits.maxEntries));
        if (name.isEmpty())
            return UpdateError::extractFailed(QStringLiteral("an entry without a name"));
        // A second entry of one name would leave whichever copy the writer kept first.
        const QString landing = landingPath(name);
        if (m_names.contains(landing))
            return UpdateError::extractFailed(QStringLiteral("repeated entry name: ") + name);
        m_names.insert(landing);
        // A hard link can carry the type of a regular file, so the type test below would not catch
        // it.
        if (archive_entry_hardlink(entry))
            return UpdateError::extractFailed(QStringLiteral("hard link refused: ") + name);
        const mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return UpdateError::extractFailed(QStringLiteral("special file refused: ") + name);
        if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            // Relative targets pass here even with ".." in them: whether they leave the folder
            // depends on where the link sits and on entries still to come.
            if (!target || !*target || target[0] == '/')
                return UpdateError::extractFailed(QStringLiteral("link with an absolute target: ") + name);
        }
        // rwx bits only, and the owner may always read and write (and enter folders).
        mode_t perm = archive_entry_perm(entry) & 0777;
        // A file stored as 0444 becomes 0644 and a folder stored as 0555 becomes 0755; without the
        // owner's bits a read-only folder could not take the files inside it.
        perm |= S_IRUSR | S_IWUSR | (type == AE_IFDIR ? S_IXUSR : 0);
        archive_entry_set_perm(entry, perm);
        return {};
    }

    Result<void> writeEntry(archive *reader, archive *writer, archive_entry *entry)
    {
        // Must come before the header is written, because admit() also rewrites the entry's
        // permissions, which the writer takes from the header.
        if (Result<void> admitted = admit(entry); !admitted)
            return admitted;
        if (archive_write_header(writer, entry) < ARCHIVE_WARN)
            return UpdateError::extractFailed(entryName(entry) + QStringLiteral(": ") + archiveText(writer));
        // Folders and links are complete with their header; only regular files have data to copy.
        if (archive_entry_filetype(entry) == AE_IFREG) {
            if (Result<void> copied = copyData(reader, writer, entryName(entry)); !copied)
                return copied;
        }
        if (archive_write_finish_entry(writer) < ARCHIVE_WARN)
            return UpdateError::extractFailed(entryName(entry) + QStringLiteral(": ") + archiveText(writer));
        return {};
    }

    Result<void> copyData(archive *reader, archive *writer, const QString &name)
    {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            if (m_cancelled && m_cancelled())
                return UpdateError::cancelled();
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                return {};
            if (status < ARCHIVE_WARN)
                return UpdateError::extractFailed(name + QStringLiteral(": ") + archiveText(reader));
            m_bytes += static_cast<qint64>(size);
            // The block is counted before it is written, so the data handed to the writer never
            // exceeds the cap; exactly maxBytes still passes. The sum runs across entries, so many
            // small files reach it as one large file would.
            if (m_bytes > m_limits.maxBytes)
                return UpdateError::extractFailed(QStringLiteral("more than %1 bytes unpacked").arg(m_limits.maxBytes));
            if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
                return UpdateError::extractFailed(name + QStringLiteral(": ") + archiveText(writer));
        }
    }

    const UnpackLimits m_limits;
    // A reference, so the caller's function must outlive this object; unpackZip ensures that by
    // joining the worker before it returns.
    const std::function<bool()> &m_cancelled;
    qint64 m_entries = 0;
    qint64 m_bytes = 0;
    QSet<QString> m_names;
};

}  // namespace

Result<void> unpackZip(const QString &archivePath, const QString &folder, const UnpackLimits &limits,
                       const std::function<bool()> &cancelled)
{
    // Both paths are made absolute before the worker changes directory; a relative archive path
    // would otherwise be looked up inside the target folder.
    const QString archiveFile = QFileInfo(archivePath).absoluteFilePath();
    const QString target = QFileInfo(folder).absoluteFilePath();
    Result<void> result = UpdateError::extractFailed(QStringLiteral("the unpacking did not run"));
    // libarchive's secure flags refuse absolute entry names, so entries are written relative to
    // the working directory. A thread of our own with its own filesystem context gets that
    // directory without moving the rest of the process.
    std::thread worker([&] {
        // unshare has to come first: threads normally share working directory and umask, so
        // without it both chdir and the umask below would change the whole process.
        if (::unshare(CLONE_FS) != 0 || ::chdir(target.toLocal8Bit().constData()) != 0) {
            result = UpdateError::extractFailed(QStringLiteral("cannot enter ") + target);
            return;
        }
        ::umask(022);
        result = ZipUnpacker(limits, cancelled).run(archiveFile);
        // Runs only after a full unpack, as a link may point to an entry that came later in the
        // archive.
        if (result)
            result = UpdateTree::checkLinksStayInside(target, target);
    });
    // The worker writes result by reference, so it may be read only after the join.
    worker.join();
    return result;
}

}  // namespace parlendo
