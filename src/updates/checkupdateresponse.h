#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlendo {

// The update server's answer to a check, decoded strictly: a missing or null required key, or a
// value of the wrong type in any declared key (also one the app ignores), refuses the whole
// answer. Keys nobody declared are ignored.
struct LatestRelease {
    QString version;
    QString downloadURL;
    QString releaseNotes;
};

struct CheckUpdateResponse {
    bool updateAvailable = false;
    bool isForceUpdate = false;  // absent or null: false
    std::optional<LatestRelease> latest;
};

// The error's detail says which key failed and why.
Result<CheckUpdateResponse> decodeCheckUpdateResponse(const QByteArray &body);

}  // namespace parlendo
