/*
 * Turns a downloaded archive into an unpacked app tree ready to be moved into place. Control runs
 * straight down prepareUpdate: the signature is checked while the archive is still just bytes,
 * then a fresh folder is made and unpackAndFind fills and inspects it. Each failure inside
 * unpackAndFind returns to one place, which removes that folder, so the steps themselves need no
 * clean-up.
 */
#include "updates/updatepreparation.h"

#include "updates/updateerror.h"
#include "updates/updatesignature.h"
#include "updates/updatetree.h"

#include <QDir>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace parlendo {

namespace {

namespace fs = std::filesystem;

Result<QString> makeUnpackFolder(const QString &parent)
{
    // mkdtemp overwrites the six X's in place, so this must be a writable buffer; afterwards it
    // holds the real folder name.
    QByteArray pattern = QDir(parent).filePath(QString::fromLatin1(UpdateTree::kUnpackPrefix)).toLocal8Bit() + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return UpdateError::extractFailed(QStringLiteral("cannot create a folder beside ") + parent);
    return QString::fromLocal8Bit(pattern);
}

// Unzipping keeps only the rwx bits an archive carries; a packer that lost them must not leave
// the app unable to start.
void ensureExecutable(const QString &appPath)
{
    const QByteArray binary = QDir(appPath).filePath(QString::fromLatin1(UpdateTree::kBinaryPath)).toLocal8Bit();
    struct stat info;
    // A file with mode 0644 becomes 0755. One whose owner may already execute it keeps its mode.
    if (::lstat(binary.constData(), &info) == 0 && (info.st_mode & S_IXUSR) == 0)
        ::chmod(binary.constData(), (info.st_mode & 0777) | S_IXUSR | S_IXGRP | S_IXOTH);
}

Result<QString> unpackAndFind(const UpdatePreparation &job, const QString &folder)
{
    if (Result<void> unpacked = unpackZip(job.archivePath, folder, job.limits, job.cancelled); !unpacked)
        return unpacked.error();
    Result<QString> app = UpdateTree::findAppTree(folder);
    if (!app)
        return app;
    // Must come before the marker and the desktop entry are touched, as those steps open paths
    // inside the tree.
    if (Result<void> links = UpdateTree::checkLinksStayInside(*app, *app); !links)
        return links.error();
    Result<UpdateTree::Marker> marker = UpdateTree::readMarker(*app);
    if (!marker)
        return UpdateError::signatureInvalid(QStringLiteral("无法读取新版本的标记"));
    if (marker->version != job.expectedVersion)
        return UpdateError::signatureInvalid(
            QStringLiteral("版本不匹配: 期望 %1，实际 %2").arg(job.expectedVersion, marker->version));
    ensureExecutable(*app);
    if (!job.installPath.isEmpty()) {
        if (Result<void> relocated = UpdateTree::relocateDesktopEntry(*app, job.installPath); !relocated)
            return relocated.error();
    }
    return app;
}

}  // namespace

Result<PreparedUpdate> prepareUpdate(const UpdatePreparation &job)
{
    if (Result<void> verified = UpdateSignature::verifyFile(job.archivePath, job.signature, job.publicKey); !verified)
        return verified.error();
    if (job.log)
        job.log(QStringLiteral("签名验证通过"));
    Result<QString> folder = makeUnpackFolder(job.unpackParent);
    if (!folder)
        return folder.error();
    Result<QString> app = unpackAndFind(job, *folder);
    // Asked again here because only unpackZip is handed the callback; a cancel arriving during the
    // later steps is caught now.
    if (!app || (job.cancelled && job.cancelled())) {
        std::error_code ignored;
        fs::remove_all(folder->toStdString(), ignored);
        return app ? UpdateError::cancelled() : app.error();
    }
    if (job.log)
        job.log(QStringLiteral("解压完成，找到: ") + *app);
    return PreparedUpdate{*folder, *app};
}

}  // namespace parlendo
