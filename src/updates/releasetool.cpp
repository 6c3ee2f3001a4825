// parlendo-release: the release side of the updater, kept out of the installed tree.
//
//   parlendo-release keygen SECRET_KEY_FILE
//       Makes an Ed25519 key pair: the secret key goes base64-encoded into SECRET_KEY_FILE (mode
//       0600, never overwritten); the public key is printed, the value of PARLENDO_UPDATE_PUBLIC_KEY.
//   parlendo-release pack SECRET_KEY_FILE TREE ARCHIVE
//       Zips the installed tree TREE (made by `cmake --install` with -DPARLENDO_SELF_UPDATE=ON) under
//       one top folder into ARCHIVE and writes ARCHIVE.sig, the base64 Ed25519ph signature the app
//       checks before it unpacks anything. Entry names are relative to that top folder, however
//       TREE is spelt. Before it reports success it takes the archive through the app's own checks
//       and unpacking and compares what comes out with TREE; on any difference it removes ARCHIVE
//       and ARCHIVE.sig and exits 1. Prints the tree's version, which the update server must offer
//       as latestVersion.
//   parlendo-release verify PUBLIC_KEY ARCHIVE
//       Checks ARCHIVE against ARCHIVE.sig with the base64 public key, as the app does.
#include "updates/updatepreparation.h"
#include "updates/updatesignature.h"
#include "updates/updatetree.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace parlendo {
namespace {

constexpr char kTopFolder[] = "ParlendoAi";

// Returns the exit status, so a command can report and leave in one statement. Wrong usage exits
// with 2 instead.
int fail(const QString &message)
{
    std::fprintf(stderr, "parlendo-release: %s\n", qPrintable(message));
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: parlendo-release keygen SECRET_KEY_FILE\n"
                         "       parlendo-release pack SECRET_KEY_FILE TREE ARCHIVE\n"
                         "       parlendo-release verify PUBLIC_KEY ARCHIVE\n");
    return 2;
}

int keygen(const QString &secretPath)
{
    // Has to be tested here, since QSaveFile replaces an existing file when it commits.
    if (QFileInfo::exists(secretPath))
        return fail(QStringLiteral("%1 exists; a key is never overwritten").arg(secretPath));
    // A positive result only means that the library was already initialised.
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium cannot start"));
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(secretKey.data()));
    const QByteArray text = secretKey.toBase64() + '\n';
    // Unlike a plain memset, sodium_memzero is not dropped by the optimiser when the buffer is not
    // read again.
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    // Set before the file is created, so group and others have no access from the start. The mask
    // belongs to the whole process and is put back right after the write.
    const mode_t previous = ::umask(077);
    QSaveFile file(secretPath);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial key under the final name.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    ::umask(previous);
    if (!written)
        return fail(QStringLiteral("cannot write %1: %2").arg(secretPath, file.errorString()));
    // Printed only once the secret key is on disk, so a public key without its partner is never
    // handed out.
    std::printf("%s\n", publicKey.toBase64().constData());
    return 0;
}

Result<QByteArray> readSecretKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::make(QStringLiteral("key"), QStringLiteral("cannot read %1").arg(path));
    // Trimming drops the newline keygen adds. A character outside base64 makes the decoder return
    // an empty array, which the size test then refuses.
    const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != crypto_sign_SECRETKEYBYTES)
        return Error::make(QStringLiteral("key"), QStringLiteral("%1 is not a base64 Ed25519 secret key").arg(path));
    return key;
}

// One entry of the archive; files stream from disk. Only files, folders and links that stay in
// the tree go in, with their rwx bits: the app refuses anything else anyway.
bool addEntry(archive *zip, const QFileInfo &info, const QString &name, QString &error)
{
    struct stat st;
    // lstat describes a link itself; stat would follow it and the target would be archived in its
    // place.
    if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) != 0) {
        error = QStringLiteral("cannot read ") + info.filePath();
        return false;
    }
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
    // The mask drops the file type and the setuid, setgid and sticky bits; 0104755 becomes 0755.
    archive_entry_set_perm(entry, st.st_mode & 0777);
    archive_entry_set_mtime(entry, st.st_mtime, 0);
    // Opened only for regular files; for links and folders it stays closed, which makes the copy
    // loop below do nothing.
    QFile file(info.filePath());
    if (S_ISLNK(st.st_mode)) {
        archive_entry_set_filetype(entry, AE_IFLNK);
        std::error_code readError;
        const std::string target =
            std::filesystem::read_symlink(QFile::encodeName(info.filePath()).toStdString(), readError);
        archive_entry_set_symlink(entry, target.c_str());
    } else if (S_ISDIR(st.st_mode)) {
        archive_entry_set_filetype(entry, AE_IFDIR);
    } else if (S_ISREG(st.st_mode)) {
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size is part of the entry's description and has to be set before the header is
        // written.
        archive_entry_set_size(entry, st.st_size);
        if (!file.open(QIODevice::ReadOnly)) {
            archive_entry_free(entry);
            error = QStringLiteral("cannot read ") + info.filePath();
            return false;
        }
    } else {
        archive_entry_free(entry);
        error = QStringLiteral("not a file, folder or link: ") + info.filePath();
        return false;
    }
    bool ok = archive_write_header(zip, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    QByteArray block(256 * 1024, Qt::Uninitialized);
    // Copies in blocks of 256 KiB, so memory use does not grow with the file. A failed read or a
    // short write clears ok and ends the loop, and a negative count is never passed on as a size.
    while (ok && file.isOpen() && !file.atEnd()) {
        const qint64 n = file.read(block.data(), block.size());
        ok = n >= 0 && archive_write_data(zip, block.constData(), size_t(n)) == n;
    }
    // The library's message belongs to the archive object, so it is fetched here, before the
    // caller frees that object.
    if (!ok && error.isEmpty())
        error =
            QStringLiteral("cannot archive %1: %2").arg(info.filePath(), QString::fromUtf8(archive_error_string(zip)));
    return ok;
}

// Writes the top folder first and then everything below it. After a failure ok skips the remaining
// entries, but the archive is still closed and freed.
Result<void> writeZip(const QString &tree, const QString &archivePath)
{
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    QString error;
    bool ok = archive_write_open_filename(zip, QFile::encodeName(archivePath).constData()) == ARCHIVE_OK;
    if (!ok)
        error = QStringLiteral("cannot write ") + archivePath;
    const QString top = QString::fromLatin1(kTopFolder);
    ok = ok && addEntry(zip, QFileInfo(tree), top, error);
    // Hidden brings in dot files and System brings in broken links, which QDir leaves out
    // otherwise. Links to folders are listed but not entered, as FollowSymlinks is not set.
    QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    // Makes the order of entries independent of the file system, and puts a folder before its
    // contents, as "bin" sorts before "bin/x".
    paths.sort();
    const QDir root(tree);
    for (const QString &path : std::as_const(paths)) {
        if (!ok)
            break;
        // With the tree at /opt/t, the file /opt/t/bin/x is stored as ParlendoAi/bin/x.
        ok = addEntry(zip, QFileInfo(path), top + QLatin1Char('/') + root.relativeFilePath(path), error);
    }
    // The close stands first so that it runs even after a failure. It also writes the zip's
    // central directory, so an archive whose close failed is not complete.
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    if (!ok)
        return Error::make(QStringLiteral("pack"),
                           error.isEmpty() ? QStringLiteral("cannot write ") + archivePath : error);
    return {};
}

// Two files or links are the same when their bytes or targets are.
bool sameEntry(const QString &a, const QString &b)
{
    const QFileInfo infoA(a), infoB(b);
    // Links come first because isDir() follows them. If only one side is a link, reading the other
    // side's target fails and the two count as different.
    if (infoA.isSymLink() || infoB.isSymLink()) {
        std::error_code errorA, errorB;
        const auto targetA = std::filesystem::read_symlink(QFile::encodeName(a).toStdString(), errorA);
        const auto targetB = std::filesystem::read_symlink(QFile::encodeName(b).toStdString(), errorB);
        return !errorA && !errorB && targetA == targetB;
    }
    // Folders match by kind alone; what they hold is compared through its own names in the
    // listing.
    if (infoA.isDir() || infoB.isDir())
        return infoA.isDir() && infoB.isDir();
    QFile fileA(a), fileB(b);
    // Equal sizes are settled here, so the loop below needs to watch only the end of fileA.
    if (!fileA.open(QIODevice::ReadOnly) || !fileB.open(QIODevice::ReadOnly) || fileA.size() != fileB.size())
        return false;
    while (!fileA.atEnd()) {
        if (fileA.read(256 * 1024) != fileB.read(256 * 1024))
            return false;
    }
    return true;
}

// Reads the archive back as the app would (signature, unpacking, marker) and compares the tree
// that comes out with the one packed.
Result<void> verifyPacked(const QString &tree, const QString &archivePath, const QByteArray &signature,
                          const QByteArray &secretKey, const QString &version)
{
    // An Ed25519 secret key in libsodium's form contains its public key, so pack needs no second
    // key file for this check.
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(publicKey.data()),
                                 reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // The folder is deleted when this function returns, so every comparison with the unpacked tree
    // has to happen in here.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return Error::make(QStringLiteral("verify"), QStringLiteral("cannot make a folder to unpack into"));
    const Result<PreparedUpdate> prepared =
        prepareUpdate({archivePath, signature, publicKey, scratch.path(), version, {}, {}, {}, {}});
    if (!prepared)
        return Error::make(QStringLiteral("verify"),
                           QStringLiteral("the app would refuse the archive: ") + prepared.error().logText());
    // Names relative to their own root and sorted, so lists from two different places can be
    // compared directly.
    const auto listing = [](const QString &folder) {
        QStringList names;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    };
    const QStringList packed = listing(tree);
    // Catches missing as well as extra entries. After this both trees hold the same names, and one
    // list is enough for the loop below.
    if (listing(prepared->appPath) != packed)
        return Error::make(QStringLiteral("verify"), QStringLiteral("the archive does not unpack into the tree"));
    for (const QString &name : packed) {
        if (!sameEntry(QDir(tree).filePath(name), QDir(prepared->appPath).filePath(name)))
            return Error::make(QStringLiteral("verify"), QStringLiteral("the archive's copy differs: ") + name);
    }
    return {};
}

// Also used before the .sig exists; removing a file that is not there simply fails, and the result
// is ignored.
void removeArchive(const QString &archivePath)
{
    QFile::remove(archivePath);
    QFile::remove(archivePath + QStringLiteral(".sig"));
}

int pack(const QString &secretPath, const QString &treeArgument, const QString &archivePath)
{
    // Entry names are taken relative to the tree, which QDir only does for absolute paths.
    const QString tree = QFileInfo(treeArgument).absoluteFilePath();
    // The tree is examined before the secret key is read or any output is created, so an
    // unsuitable TREE leaves an existing ARCHIVE untouched.
    if (!UpdateTree::isAppTree(tree))
        return fail(QStringLiteral("%1 is no installed tree (bin/parlendoai and %2; install with "
                                   "-DPARLENDO_SELF_UPDATE=ON)")
                        .arg(tree, QString::fromLatin1(UpdateTree::kMarkerName)));
    const Result<UpdateTree::Marker> marker = UpdateTree::readMarker(tree);
    if (!marker)
        return fail(marker.error().logText());
    if (const Result<void> links = UpdateTree::checkLinksStayInside(tree, tree); !links)
        return fail(links.error().logText());
    Result<QByteArray> readKey = readSecretKey(secretPath);
    if (!readKey)
        return fail(readKey.error().detail);
    // A reference, because wiping a copy would detach it from the shared data and leave the key's
    // bytes in readKey.
    QByteArray &secretKey = readKey.value();
    if (const Result<void> zipped = writeZip(tree, archivePath); !zipped) {
        QFile::remove(archivePath);
        return fail(zipped.error().detail);
    }
    // Signed only after writeZip has closed the archive, since the signature covers the finished
    // file.
    const Result<QByteArray> signature = UpdateSignature::signFile(archivePath, secretKey);
    if (!signature) {
        sodium_memzero(secretKey.data(), size_t(secretKey.size()));
        removeArchive(archivePath);
        return fail(signature.error().logText());
    }
    // Needs the secret key to derive the public one, so it must run before the key is wiped. The
    // signature is passed from memory, and its file is written only when this check succeeds.
    const Result<void> verified = verifyPacked(tree, archivePath, *signature, secretKey, marker->version);
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    if (!verified) {
        removeArchive(archivePath);
        return fail(verified.error().detail);
    }
    QSaveFile sig(archivePath + QStringLiteral(".sig"));
    const QByteArray text = signature->toBase64() + '\n';
    // If the signature cannot be stored, the archive goes as well, so a failed run leaves no
    // archive without its signature.
    if (!sig.open(QIODevice::WriteOnly) || sig.write(text) != text.size() || !sig.commit()) {
        removeArchive(archivePath);
        return fail(QStringLiteral("cannot write %1.sig").arg(archivePath));
    }
    // The version is all that goes to standard output, while errors go to standard error, so a
    // script can capture it directly.
    std::printf("%s\n", qPrintable(marker->version));
    return 0;
}

int verify(const QByteArray &publicKeyText, const QString &archivePath)
{
    // Decoding is strict: a stray character gives an empty array, which fails the length test
    // instead of being skipped.
    const QByteArray publicKey = QByteArray::fromBase64(publicKeyText, QByteArray::AbortOnBase64DecodingErrors);
    if (publicKey.size() != UpdateSignature::kPublicKeyBytes)
        return fail(QStringLiteral("the public key is not the base64 text of 32 bytes"));
    QFile sig(archivePath + QStringLiteral(".sig"));
    if (!sig.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1.sig").arg(archivePath));
    // Reads at most one byte past the limit, so a file that is too long can be told from one that
    // just fits without loading all of it.
    const Result<QByteArray> signature =
        UpdateSignature::decodeSignatureFile(sig.read(UpdateSignature::kMaxSignatureFileBytes + 1));
    if (!signature)
        return fail(signature.error().logText());
    if (const Result<void> checked = UpdateSignature::verifyFile(archivePath, *signature, publicKey); !checked)
        return fail(checked.error().logText());
    std::printf("good signature\n");
    return 0;
}

}  // namespace
}  // namespace parlendo

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, where at(0) would be out of
    // range; the call then ends in usage().
    const QString command = args.value(0);
    // Each command needs its exact number of arguments, itself included, so a missing or extra one
    // prints the usage and exits with 2.
    if (command == QLatin1String("keygen") && args.size() == 2)
        return parlendo::keygen(args.at(1));
    if (command == QLatin1String("pack") && args.size() == 4)
        return parlendo::pack(args.at(1), args.at(2), args.at(3));
    // Base64 is plain ASCII, so nothing is lost here; a character outside Latin-1 is replaced by
    // one that the strict decoder in verify refuses.
    if (command == QLatin1String("verify") && args.size() == 3)
        return parlendo::verify(args.at(1).toLatin1(), args.at(2));
    return parlendo::usage();
}
