/*
 * Decides which values a store may keep and in what form, and converts kept values for the typed
 * reads. The concrete stores pass a new value through isStorable() and then normalized(), so the
 * reads, which start from object(), find qint64, double or QVariantList where the caller may have
 * set an int, a float or a QStringList. A read of a value of the wrong kind is not an error: it
 * gives nothing, false or 0. No state is held here.
 */
#include "defaultsstore.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {

bool isIntegerType(int typeId)
{
    // Every integer kind QVariant may carry; the store widens them all to qint64.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant &v)
{
    const int t = v.typeId();
    return isIntegerType(t) || t == QMetaType::Double || t == QMetaType::Float;
}

// The file is the user's to edit: a double that is not finite, or that no qint64 can hold, is a
// damaged value (converting it would be undefined behaviour) and reads like any unreadable one.
qint64 integerOf(double d)
{
    // The upper bound is exclusive because 2^63 - 1 has no double of its own and rounds to 2^63,
    // while -2^63 is exact and allowed. The cast drops the fraction: 2.9 gives 2 and -2.9 gives
    // -2.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    return std::isfinite(d) && d >= -kLimit && d < kLimit ? qint64(d) : 0;
}

double finiteOr0(double d) { return std::isfinite(d) ? d : 0.0; }

}  // namespace

bool DefaultsStore::isInteger(const QVariant &value) { return isIntegerType(value.typeId()); }

bool DefaultsStore::isStorable(const QVariant &value)
{
    const int t = value.typeId();
    // Comes ahead of isNumber(), which looks at the kind alone and would let NaN and infinities
    // through.
    if (t == QMetaType::Double || t == QMetaType::Float)
        return std::isfinite(value.toDouble());
    if (t == QMetaType::QDateTime)
        return isWritableDate(value.toDateTime());
    if (isNumber(value) || t == QMetaType::Bool || t == QMetaType::QString || t == QMetaType::QByteArray)
        return true;
    // One refused element refuses the whole container, however deep it sits; an empty container
    // passes.
    if (t == QMetaType::QVariantList || t == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), [](const QVariant &v) { return isStorable(v); });
    }
    if (t == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(), [](const QVariant &v) { return isStorable(v); });
    }
    return false;
}

bool DefaultsStore::isWritableDate(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    // The year is taken in UTC, the form in which the date is written: 9999-12-31 23:30 in a zone
    // one hour behind UTC is already in year 10000 and is refused.
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

QVariant DefaultsStore::normalized(const QVariant &value)
{
    const int t = value.typeId();
    if (isIntegerType(t))
        return QVariant::fromValue<qint64>(value.toLongLong());
    if (t == QMetaType::Float)
        return value.toDouble();
    // A QStringList comes out as a QVariantList, the one list kind that array() accepts.
    if (t == QMetaType::QVariantList || t == QMetaType::QStringList) {
        QVariantList out;
        for (const QVariant &v : value.toList())
            out.append(normalized(v));
        return out;
    }
    if (t == QMetaType::QVariantMap) {
        QVariantMap out;
        // Held in a local so that begin() and end() belong to the same map; toMap() returns a
        // separate one on each call.
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out.insert(it.key(), normalized(it.value()));
        return out;
    }
    return value;
}

std::optional<QString> DefaultsStore::string(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // A bool does not count as a number, so it gives nothing rather than its text.
    if (isNumber(v))
        return v.toString();
    return std::nullopt;
}

bool DefaultsStore::boolValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes"))
            return true;
        // Text that does not parse, such as "no", is false; "0.0" parses and is false by its
        // value; "2" is true.
        bool ok = false;
        const double n = s.toDouble(&ok);
        return ok && n != 0.0;
    }
    return false;
}

qint64 DefaultsStore::integer(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // Taken before the general number case: on the way through a double, integers beyond 2^53
    // could lose their last digits.
    if (isIntegerType(v.typeId()))
        return v.toLongLong();
    if (isNumber(v))
        return integerOf(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        // Reached by text that is not a plain integer in range: "3.7" gives 3, "1e3" gives 1000,
        // and "9223372036854775808", one more than qint64 holds, gives 0 through integerOf().
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? integerOf(d) : 0;
    }
    return 0;
}

double DefaultsStore::doubleValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumber(v))
        return finiteOr0(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? finiteOr0(d) : 0.0;
    }
    return 0.0;
}

std::optional<QByteArray> DefaultsStore::data(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QVariantList> DefaultsStore::array(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    return std::nullopt;
}

std::optional<QVariantMap> DefaultsStore::dictionary(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

}  // namespace parlendo
