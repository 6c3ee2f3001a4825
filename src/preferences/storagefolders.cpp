/*
 * Does the file work behind the storage sheet: it collects the model folders, adds up their bytes
 * and deletes their entries. After the collecting step the functions work from the paths they are
 * given. Links inside a folder are treated as entries of their own, so neither folderBytes() nor
 * removeEntry() reaches through them to files elsewhere.
 */
#include "preferences/storagefolders.h"

#include "correction/correctionmodelstorage.h"
#include "recognition/localwhisperservice.h"
#include "recognition/paraformerservice.h"
#include "recognition/punctuationservice.h"
#include "recognition/qwen3asrservice.h"
#include "recognition/sensevoiceservice.h"
#include "settings/localization.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace parlendo {

StorageFolders StorageFolders::fromOwners()
{
    // Filled by position, and the fields are all strings, so a swapped pair would compile and send
    // a clear to the wrong folder. Keep the order of the declaration.
    return StorageFolders{LocalWhisperService::modelsDirectory(), correctionModelsDirectory(),
                          SenseVoiceService::modelDirectory(),    ParaformerService::modelDirectory(),
                          PunctuationService::modelDirectory(),   Qwen3ASRService::defaultModelFolder(),
                          PunctuationService::modelFilePath()};
}

QString StorageFolders::folder(CacheCategory category) const
{
    switch (category) {
    case CacheCategory::whisperModels:
        return whisper;
    case CacheCategory::correctionModels:
        return correction;
    case CacheCategory::senseVoiceModel:
        return senseVoice;
    case CacheCategory::paraformerModel:
        return paraformer;
    case CacheCategory::punctuationModel:
        return punctuation;
    case CacheCategory::qwen3ASRModel:
        return qwen3ASR;
    case CacheCategory::historyRecords:
    case CacheCategory::usageMetrics:
        break;
    }
    // Callers must not pass this empty path on: QDir reads it as the current directory.
    return {};
}

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when the target is missing, so the link itself is asked
    // about too.
    return info.exists() || info.isSymLink();
}

QStringList folderEntries(const QString &folder)
{
    const QDir dir(folder);
    QStringList paths;
    // QDir::System is what brings in broken links; without it a folder holding one would look
    // empty.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        paths << dir.filePath(name);
    return paths;
}

bool removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // Links are tested first because isDir() is also true for a link to a folder. An entry that is
    // already gone counts as removed.
    if (info.isSymLink() || !info.isDir())
        return !entryExists(path) || QFile::remove(path);
    // QDir::removeRecursively() would empty a linked folder's target: walk the folder ourselves.
    bool emptied = true;
    // The call stands left of `&&` so that the remaining children are still removed after one has
    // failed.
    for (const QString &child : folderEntries(path))
        emptied = removeEntry(child) && emptied;
    return emptied && QDir().rmdir(path);
}

std::optional<qint64> folderBytes(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !info.isReadable())
        return std::nullopt;
    // Without QDir::Hidden hidden files are skipped and hidden folders not entered; without
    // FollowSymlinks linked folders are not entered, and NoSymLinks leaves linked files out.
    qint64 total = 0;
    QDirIterator items(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (items.hasNext()) {
        items.next();
        total += items.fileInfo().size();
    }
    return total;
}

QString measuredSizeText(MeasuredSize size, AppSupportedLocale locale)
{
    return size ? fileSizeText(*size, locale) : QStringLiteral("0 MB");
}

CacheSizes measureFolders(const StorageFolders &folders)
{
    CacheSizes sizes;
    for (CacheCategory category : kAllCacheCategories) {
        if (!hasSize(category))
            continue;
        const QString folder = folders.folder(category);
        if (category == CacheCategory::qwen3ASRModel && !entryExists(folder))
            sizes.insert(category, std::nullopt);
        else
            sizes.insert(category, folderBytes(folder));
    }
    return sizes;
}

bool clearDirectoryContents(const QString &folder, const RemoveEntry &remove)
{
    for (const QString &entry : folderEntries(folder))
        remove(entry);
    // The answers of `remove` are not used; the second listing decides, so an entry added
    // meanwhile also counts as not cleared.
    return folderEntries(folder).isEmpty();
}

}  // namespace parlendo
