#pragma once

#include "core/result.h"

#include <QString>

namespace parlendo {

// Puts a copy of the file or folder at `source` at `destination`, replacing what was there. The
// copy is written to "<destination>.part" first and renamed into place only once complete, so a
// failure leaves the destination as it was and no part behind. Folders are copied with all their
// contents, following symbolic links, so the copy stands alone (a model folder of a hub cache links
// into its blobs); a link that leads back into a folder being copied fails the copy. The source
// stays. Blocking: call it off the GUI thread. The error's message is a sentence for the user.
Result<void> copyModelInto(const QString &source, const QString &destination);

// Removes a file, a folder with its contents or a link (as a link, never what it leads to).
bool removeModelPath(const QString &path);

}  // namespace parlendo
