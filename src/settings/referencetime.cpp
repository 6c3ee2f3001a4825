#include "settings/referencetime.h"

#include <QTimeZone>

#include <cmath>

namespace parlendo {

namespace {

const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

const QDateTime &earliest()
{
    static const QDateTime date(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

const QDateTime &latest()
{
    static const QDateTime date(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());
    return date;
}

}  // namespace

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // Checked as a double first: a number beyond what qint64 milliseconds hold has no
    // conversion at all.
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds) || milliseconds < double(referenceDate().msecsTo(earliest()))
        || milliseconds > double(referenceDate().msecsTo(latest())))
        return std::nullopt;
    return referenceDate().addMSecs(qint64(milliseconds));
}

}  // namespace parlendo
