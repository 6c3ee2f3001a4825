#pragma once

#include <QDateTime>

#include <optional>

namespace parlendo {

// Times older versions stored as seconds since 2001-01-01 00:00:00 UTC (a JSON number), as the
// lab list still does; secondsSinceReferenceDate (core/scheduler.h) writes them.

// The instant `seconds` after the reference date, to the millisecond; nothing for a number that
// is not finite or lands outside the years 1 to 9999, which no clock wrote and no date text holds.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

}  // namespace parlendo
