#pragma once

#include "core/result.h"
#include "settings/historyentry.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace parlendo {

class DefaultsStore;
class HistoryStore;

// The history older versions kept as a JSON array of {"id", "text", "timestamp"} objects under the
// defaults key "history_entries" (data; timestamps in seconds since 2001-01-01 00:00:00 UTC).
inline constexpr char kLegacyHistoryKey[] = "history_entries";

// The records of the old value as new entries (fresh ids, the records' texts and times to the
// millisecond), in array order; an error for anything but an array of such objects.
Result<QList<HistoryEntry>> decodeLegacyHistory(const QByteArray &json);

// Moves the old history into the store, once. Only records the store does not already hold (equal
// text and millisecond time) are written, all in one transaction, and the old value is removed
// only after that write succeeded, so a crash or a failure in between loses nothing and a rerun
// adds nothing twice. Undecodable data and failures are logged and keep the old value for the
// next try. GUI thread only.
void importLegacyHistory(DefaultsStore &defaults, HistoryStore &store);

}  // namespace parlendo
