#pragma once

#include "core/result.h"

#include <QString>

namespace parlendo {

// Where a model's copy waits beside its destination, "<destination>.part", until it is moved into
// place: a name the lab may sweep at start, since nothing there is finished.
QString stagedModelPath(const QString &destination);

// Puts a complete copy of the file or folder at `source` at stagedModelPath(destination),
// replacing an earlier one; the destination itself is not touched, and a failure leaves no part
// behind. Folders are copied with all their contents, following symbolic links, so the copy stands
// alone (a model folder of a hub cache links into its blobs); a link that leads back into a folder
// being copied fails the copy. The source stays. Blocking: call it off the GUI thread. The error's
// message is a sentence for the user.
Result<void> copyModelAside(const QString &source, const QString &destination);
// Replaces the destination with its staged copy; a failure removes the staged copy.
Result<void> moveModelIntoPlace(const QString &destination);

// Removes a file, a folder with its contents or a link (as a link, never what it leads to).
bool removeModelPath(const QString &path);

}  // namespace parlendo
