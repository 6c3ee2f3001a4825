/*
 * Turns the body of a server answer into a CheckUpdateResponse, or into an error that names the
 * first key breaking the rules. The expected keys stand in two tables, and a table is checked in
 * full before the values it covers are read, so the reads that follow need no error handling of
 * their own. The outer object is checked first; the rules for the nested release apply only when
 * that object is present.
 */
#include "updates/checkupdateresponse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace parlendo {

namespace {

enum class Kind { boolean, string, integer, object };
enum class Need { required, optional };

Error decodingError(const QString &detail) { return Error::make(QStringLiteral("decoding"), detail, detail); }

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::boolean:
        return QStringLiteral("a boolean");
    case Kind::string:
        return QStringLiteral("a string");
    case Kind::integer:
        return QStringLiteral("an integer");
    case Kind::object:
        return QStringLiteral("an object");
    }
    return {};
}

bool hasKind(const QJsonValue &value, Kind kind)
{
    switch (kind) {
    case Kind::boolean:
        return value.isBool();
    case Kind::string:
        return value.isString();
    // JSON has a single number type, so an integer is a number without a fraction: 3.0 passes, 3.5
    // does not. The bound is 2^53, beyond which a double can no longer hold every whole number.
    case Kind::integer: {
        if (!value.isDouble())
            return false;
        const double number = value.toDouble();
        return std::isfinite(number) && std::floor(number) == number && std::fabs(number) <= 9.007199254740992e15;
    }
    case Kind::object:
        return value.isObject();
    }
    return false;
}

// Checks one declared key; an absent or null optional key passes.
std::optional<Error> checkKey(const QJsonObject &object, const QString &path, const char *key, Kind kind, Need need)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // The path makes nested keys recognisable in the message: "latest." and "version" give
    // "latest.version". The outer object passes an empty path.
    const QString where = path + QLatin1String(key);
    if (value.isUndefined() || value.isNull()) {
        if (need == Need::required)
            return decodingError(QStringLiteral("key \"%1\" is missing").arg(where));
        return std::nullopt;
    }
    if (!hasKind(value, kind))
        return decodingError(QStringLiteral("key \"%1\" is not %2").arg(where, kindName(kind)));
    return std::nullopt;
}

struct KeyRule {
    const char *key;
    Kind kind;
    Need need;
};

// No rule ties latest to update_available: an answer holding only update_available as true
// decodes, with latest left empty.
constexpr KeyRule kResponseKeys[] = {
    {"update_available", Kind::boolean, Need::required},
    {"is_force_update", Kind::boolean, Need::optional},
    {"latest", Kind::object, Need::optional},
};

// Only three of these values are read later, but a file_size sent as the string "12" still refuses
// the answer.
constexpr KeyRule kLatestKeys[] = {
    {"version", Kind::string, Need::required},       {"build_number", Kind::string, Need::optional},
    {"channel", Kind::string, Need::optional},       {"download_url", Kind::string, Need::required},
    {"file_size", Kind::integer, Need::optional},    {"file_hash", Kind::string, Need::optional},
    {"release_notes", Kind::string, Need::required}, {"min_os_version", Kind::string, Need::optional},
    {"published_at", Kind::string, Need::optional},
};

// N is deduced from the array, so a table can grow without a count to update. Checking stops at
// the first failure, in table order.
template <size_t N>
std::optional<Error> checkKeys(const QJsonObject &object, const QString &path, const KeyRule (&rules)[N])
{
    for (const KeyRule &rule : rules) {
        if (std::optional<Error> error = checkKey(object, path, rule.key, rule.kind, rule.need))
            return error;
    }
    return std::nullopt;
}

}  // namespace

Result<CheckUpdateResponse> decodeCheckUpdateResponse(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return decodingError(QStringLiteral("not JSON: ") + parseError.errorString());
    if (!document.isObject())
        return decodingError(QStringLiteral("the answer is not a JSON object"));
    const QJsonObject root = document.object();
    // Must come before the reads below: toBool() yields false for a value of another type and
    // would hide the mistake.
    if (std::optional<Error> error = checkKeys(root, {}, kResponseKeys))
        return *error;

    CheckUpdateResponse response;
    response.updateAvailable = root.value(QLatin1String("update_available")).toBool();
    response.isForceUpdate = root.value(QLatin1String("is_force_update")).toBool(false);
    const QJsonValue latest = root.value(QLatin1String("latest"));
    // A latest of the wrong type was refused above, so what fails this test is absent or null.
    if (latest.isObject()) {
        const QJsonObject object = latest.toObject();
        if (std::optional<Error> error = checkKeys(object, QStringLiteral("latest."), kLatestKeys))
            return *error;
        response.latest = LatestRelease{object.value(QLatin1String("version")).toString(),
                                        object.value(QLatin1String("download_url")).toString(),
                                        object.value(QLatin1String("release_notes")).toString()};
    }
    return response;
}

}  // namespace parlendo
