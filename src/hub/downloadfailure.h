#pragma once

#include "core/result.h"

#include <QString>

namespace parlendo {

// Error code of a start refused because another model is downloading.
inline constexpr char kDownloadBusyErrorCode[] = "download.busy";

// The string-table key of what the user is told for a failed model download: the transfer's own
// messages are technical, some in English only, so each kind of failure has a text of ours.
QString downloadFailureKey(const Error &error);

}  // namespace parlendo
