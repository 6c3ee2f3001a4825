#pragma once

#include "preferences/cachecategory.h"
#include "settings/interfacelanguage.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace parlendo {

// The folders behind the storage sheet's model categories, taken from their owners on the GUI
// thread (each lookup creates its folder) so that the work on them can run on a pool thread.
struct StorageFolders {
    QString whisper;
    QString correction;
    QString senseVoice;
    QString paraformer;
    QString punctuation;
    QString qwen3ASR;          // the model folder itself; it may be missing
    QString punctuationModel;  // the one file a punctuation clear removes

    // From the services that own them. GUI thread.
    static StorageFolders fromOwners();

    // The folder measured for a model category; empty for history and counters.
    QString folder(CacheCategory category) const;
};

// The bytes a folder holds; none when it cannot be listed or, for Qwen3-ASR, nothing is there.
using MeasuredSize = std::optional<qint64>;
// The sizes of the model categories, measured once each.
using CacheSizes = QMap<CacheCategory, MeasuredSize>;

// The text of a measured size: fileSizeText of its bytes ("Zero KB" when empty), "0 MB" for none.
QString measuredSizeText(MeasuredSize size, AppSupportedLocale locale);

// Removes one entry: a file, a symbolic link (as the link itself, its target untouched) or a
// folder with everything in it (links inside removed as links). Answers whether it is gone. Any
// thread.
using RemoveEntry = std::function<bool(const QString &path)>;
bool removeEntry(const QString &path);

// The bytes of the files under a folder: hidden files and folders are skipped, links are neither
// followed nor counted. None when the folder cannot be listed.
std::optional<qint64> folderBytes(const QString &folder);

// Every size of the sheet: the five folders measured, the Qwen3-ASR folder measured when something
// is at its path and none otherwise. Any thread.
CacheSizes measureFolders(const StorageFolders &folders);

// The entries directly inside a folder, hidden ones and broken links included.
QStringList folderEntries(const QString &folder);

// Removes every entry inside the folder through `remove`; the folder stays. Answers whether the
// folder is empty afterwards. Any thread.
bool clearDirectoryContents(const QString &folder, const RemoveEntry &remove);

// Whether anything, a dangling link included, is at the path.
bool entryExists(const QString &path);

}  // namespace parlendo
