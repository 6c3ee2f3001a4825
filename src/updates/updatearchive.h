#pragma once

#include "core/result.h"

#include <QString>

#include <functional>

namespace parlendo {

// Unpacks a zip archive into an existing, empty folder, refusing everything that could place a file
// anywhere else or give it powers the user did not have:
//  - zip only (read through its central directory);
//  - entry names with "..", absolute names, and writes through a link are refused by libarchive's
//    secure flags; permissions are the entry's rwx bits only (no setuid, setgid or sticky bit);
//  - hard links, devices, FIFOs and sockets are refused, as are links with absolute targets and
//    links that, once everything is unpacked, resolve outside the folder;
//  - the number of entries and the bytes written are capped (counted as written, not as declared).
// `cancelled` is asked before each entry and every block; once it says yes the unpacking stops
// with UpdateError::cancelled. Any refusal or failure leaves the folder's contents to the caller,
// who removes the folder. Errors are extractFailed unless cancelled.
//
// Runs on the calling thread's behalf on a short-lived thread of its own, whose working directory
// is the target folder (the rest of the process keeps its own), so any thread may call it.
struct UnpackLimits {
    qint64 maxEntries = 20000;
    qint64 maxBytes = qint64(4) * 1024 * 1024 * 1024;
};

Result<void> unpackZip(const QString &archivePath, const QString &folder, const UnpackLimits &limits,
                       const std::function<bool()> &cancelled);

}  // namespace parlendo
