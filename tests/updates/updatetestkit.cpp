/*
 * Makes the inputs for the update tests and reads back what came of them. Lists of ZipEntry, often
 * from appTreeEntries, become an archive through writeZip, which signPrehashed or signPure then
 * signs with a key from TestKeys::generate. writeInstalledTree lays out the older tree on disk
 * with a marker in the same form as the packed one. In this file only TestKeys::generate
 * initialises sodium, so it has to run before signPure.
 */
#include "updatetestkit.h"

#include "updates/updatesignature.h"
#include "updates/updatetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

namespace parlendo::test {

TestKeys TestKeys::generate()
{
    // sodium_init returns 1 when it has run before, so only a negative result is a failure and
    // each test can generate its own keys.
    if (sodium_init() < 0)
        return {};
    // Both arrays get their full size first, because sodium writes straight into them and is given
    // no length.
    TestKeys keys{QByteArray(crypto_sign_PUBLICKEYBYTES, 0), QByteArray(crypto_sign_SECRETKEYBYTES, 0)};
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char *>(keys.secretKey.data()));
    return keys;
}

// Names, link targets and modes are stored without any check, which is what lets tests pack
// entries that an unpacker must refuse. After a failure the remaining entries are skipped, but
// each entry object is still freed.
bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    if (archive_write_open_filename(zip, path.toLocal8Bit().constData()) != ARCHIVE_OK) {
        archive_write_free(zip);
        return false;
    }
    bool ok = true;
    for (const ZipEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        switch (e.type) {
        case ZipEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size has to be set before the header is written, as libarchive accepts no more
            // data for the entry than it announces.
            archive_entry_set_size(entry, e.data.size());
            break;
        case ZipEntry::Type::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ZipEntry::Type::link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.toUtf8().constData());
            break;
        }
        archive_entry_set_perm(entry, e.mode);
        ok = ok && archive_write_header(zip, entry) == ARCHIVE_OK;
        if (e.type == ZipEntry::Type::file && !e.data.isEmpty())
            ok = ok && archive_write_data(zip, e.data.constData(), e.data.size()) == e.data.size();
        archive_entry_free(entry);
    }
    // The close comes first in the condition so that it also runs after an earlier failure. It
    // writes the zip's central directory, so its result counts as well.
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    return ok;
}

namespace {

QByteArray markerText(const QString &version, const QStringList &files)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"files", QJsonArray::fromStringList(files)}}).toJson();
}

}  // namespace

// Tests change entries by index and count on there being five, so keep the order and the number.
// lib and share have no folder entries of their own, so the unpacking has to create them.
QList<ZipEntry> appTreeEntries(const QString &root, const QString &version)
{
    // Without a root there must be no slash either: "/bin" would be an absolute name.
    const QString at = root.isEmpty() ? QString() : root + QLatin1Char('/');
    const QStringList files{"bin/parlendoai", "lib/libparlendo.so", "share/padding.bin"};
    return {
        ZipEntry::file(at + UpdateTree::kMarkerName, markerText(version, files)),
        ZipEntry::folder(at + "bin"),
        ZipEntry::file(at + "bin/parlendoai", "#!/bin/sh\necho new\n", 0755),
        ZipEntry::file(at + "lib/libparlendo.so", "library"),
        ZipEntry::file(at + "share/padding.bin", noise(2048)),
    };
}

void writeInstalledTree(const QString &prefix, const QString &version, const QStringList &unlisted)
{
    const QStringList files{"bin/parlendoai", "lib/libparlendo.so"};
    QDir().mkpath(prefix + "/bin");
    QDir().mkpath(prefix + "/lib");
    writeFile(prefix + "/bin/parlendoai", "#!/bin/sh\necho old\n");
    // A newly created file has no execute bit, so the owner's is set here.
    QFile::setPermissions(prefix + "/bin/parlendoai",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(prefix + "/lib/libparlendo.so", "library");
    writeFile(prefix + "/" + UpdateTree::kMarkerName, markerText(version, files));
    // These files exist in the tree but are missing from the marker's list, like files a user
    // added.
    for (const QString &extra : unlisted) {
        QDir().mkpath(QFileInfo(prefix + "/" + extra).absolutePath());
        writeFile(prefix + "/" + extra, "extra");
    }
}

// A linear congruential generator: the same seed gives the same bytes in each run, and they hardly
// compress. Seed 0 starts from state 1, whose next state is 1015568748, so the first byte is 60.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (char &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        byte = char(state >> 24);
    }
    return bytes;
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray signPrehashed(const QString &path, const QByteArray &secretKey)
{
    // If signing fails the result is an empty array, not an error.
    return UpdateSignature::signFile(path, secretKey).valueOr({});
}

QByteArray signPure(const QString &path, const QByteArray &secretKey)
{
    const QByteArray message = readFile(path);
    QByteArray signature(crypto_sign_BYTES, 0);
    // Signs the file's bytes directly. The length pointer may be null because the signature has a
    // fixed size; the secret key must have its full length, since sodium reads it without being
    // told a size.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), message.size(),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

QStringList treeListing(const QString &folder)
{
    QStringList paths;
    // QDir::System makes dangling links appear too. Links are listed but not entered, so one that
    // points upwards cannot cause a loop.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes two listings comparable.
    paths.sort();
    return paths;
}

ToolRun runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ToolRun run;
    // If the program does not start, crashes or runs over two minutes, status keeps its default
    // from ToolRun.
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    // All of standard output comes first, then all of standard error, not in the order they were
    // written.
    run.output = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}

QStringList zipEntryNames(const QString &path)
{
    QStringList names;
    archive *zip = archive_read_new();
    archive_read_support_format_zip_seekable(zip);
    if (archive_read_open_filename(zip, path.toLocal8Bit().constData(), 64 * 1024) == ARCHIVE_OK) {
        // The entry belongs to the reader and is released with it, so it is not freed here.
        archive_entry *entry = nullptr;
        while (archive_read_next_header(zip, &entry) == ARCHIVE_OK)
            names << QString::fromUtf8(archive_entry_pathname(entry));
    }
    archive_read_free(zip);
    return names;
}

}  // namespace parlendo::test
