#pragma once

#include "core/result.h"
#include "updates/updatearchive.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace parlendo {

// Everything between a downloaded archive and an update ready to install, in this order: the
// signature over the whole archive, and only then the unpacking (into a new folder beside the
// installed tree, so the swap is a rename), the search for the app, its links, and its marker,
// which must name the version the server offered (an older signed archive replayed in its place
// is refused). Blocking; runs on a worker thread.
struct UpdatePreparation {
    QString archivePath;
    QByteArray signature;  // 64 bytes
    QByteArray publicKey;  // 32 bytes
    QString unpackParent;  // the folder holding the installed tree
    QString expectedVersion;
    UnpackLimits limits;
    std::function<bool()> cancelled;
    // Where the tree will live once installed: its desktop entry is made to name the binary there.
    // Empty: the entry stays as packed.
    QString installPath;
    // Told each step as it passes ("签名验证通过", "解压完成，找到: " + the app), on the worker thread.
    std::function<void(const QString &line)> log;
};

struct PreparedUpdate {
    QString unpackFolder;  // made here; holds the app
    QString appPath;       // the new tree inside it
};

// On any failure, cancellation included, the unpack folder is gone again.
Result<PreparedUpdate> prepareUpdate(const UpdatePreparation &job);

}  // namespace parlendo
