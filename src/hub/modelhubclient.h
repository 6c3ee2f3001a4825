#pragma once

#include "core/result.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

namespace parlendo {

// The error codes of hub transfers; each Error carries the text a user may be shown.
namespace HubError {
inline const QString kHttp = QStringLiteral("hub.http");              // "HTTP 错误：404 tokens.txt"
inline const QString kNetwork = QStringLiteral("hub.network");        // transport failure
inline const QString kIncomplete = QStringLiteral("hub.incomplete");  // empty, or not the announced length
inline const QString kRedirect = QStringLiteral("hub.redirect");      // redirected off the web
inline const QString kFile = QStringLiteral("hub.file");              // writing or moving into place
inline const QString kInvalidPath = QStringLiteral("hub.invalidPath");
inline const QString kListing = QStringLiteral("hub.listing");          // unreadable file list
inline const QString kInvalidFile = QStringLiteral("hub.invalidFile");  // content check refused
inline const QString kChecksum = QStringLiteral("hub.checksum");        // not the SHA-256 the hub states
inline const QString kCancelled = QStringLiteral("cancelled");
}  // namespace HubError

Error hubHttpError(int status, const QString &fileName);
Error hubCancelledError();

// Whether `name` (from a hub listing or a setting) may become a path inside a model folder, stored
// under exactly that name: not empty, relative, no "." or ".." component, no empty component, no
// backslash, no control character (NUL, newline, …) or line separator, no unpaired surrogate (it
// has no UTF-8 file name), no component too long to be a file name with a download's suffix on
// it (241 bytes of UTF-8 at most).
// Subfolders are fine.
bool isSafeRelativePath(const QString &name);

// fnmatch-style pattern over the whole repository path, as the hub's own clients use it: "*"
// and "?" also match "/", so "*.json" matches "tokenizer/vocab.json".
bool matchesHubPattern(const QString &path, const QStringList &patterns);

// Whether `url` is on the main site (same scheme, host and port as its base address): the only
// place a bearer token is sent to.
bool isMainSiteURL(const QUrl &url);

}  // namespace parlendo

Q_DECLARE_METATYPE(parlendo::Result<void>)
