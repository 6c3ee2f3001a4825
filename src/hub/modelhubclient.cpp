#include "hub/modelhubclient.h"

#include "hub/hubbase.h"

#include <QRegularExpression>

#include <algorithm>

namespace parlendo {

Error hubHttpError(int status, const QString &fileName)
{
    return Error::make(HubError::kHttp, QStringLiteral("%1 %2").arg(status).arg(fileName),
                       QStringLiteral("HTTP 错误：%1 %2").arg(status).arg(fileName));
}

Error hubCancelledError() { return Error::make(HubError::kCancelled, {}, QStringLiteral("下载已取消")); }

namespace {

// NAME_MAX of the file systems a model folder lives on, less the longest suffix a download puts
// on a file while it arrives (".download.part").
constexpr qsizetype kMaxFileNameBytes = 255 - 14;

// A line break or control character would split a log line or a listing into two names.
bool isControlOrLineBreak(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

}  // namespace

bool isSafeRelativePath(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || std::any_of(name.cbegin(), name.cend(), isControlOrLineBreak) || !name.isValidUtf16())
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.toUtf8().size() > kMaxFileNameBytes)
            return false;
    }
    return true;
}

bool matchesHubPattern(const QString &path, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        QString expression = QRegularExpression::escape(pattern);
        expression.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
        expression.replace(QStringLiteral("\\?"), QStringLiteral("."));
        const QRegularExpression matcher(QRegularExpression::anchoredPattern(expression));
        if (matcher.match(path).hasMatch())
            return true;
    }
    return false;
}

bool isMainSiteURL(const QUrl &url)
{
    const QUrl main(hubMainSiteBaseURL());
    return url.scheme() == main.scheme() && url.host() == main.host()
           && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                  == main.port(main.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace parlendo
