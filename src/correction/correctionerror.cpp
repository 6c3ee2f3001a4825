/*
 * Turns correction failures into generic errors and back, and words them for the user. One table
 * pairs kinds with code strings: toError() searches it by kind, fromError() by code. The detail
 * string carries the payload, or the seconds of a timeout as text.
 */
#include "correction/correctionerror.h"

#include <array>
#include <cmath>
#include <utility>

namespace parlendo {

namespace {

struct KindCode {
    CorrectionError::Kind kind;
    const char *code;
};

// Both directions read this table, so a new kind needs a row here: without one codeOf() gives an
// empty string and fromError() cannot recognise the kind.
constexpr std::array kKindCodes{
    KindCode{CorrectionError::Kind::timeout, "correction.timeout"},
    KindCode{CorrectionError::Kind::modelNotDownloaded, "correction.modelNotDownloaded"},
    KindCode{CorrectionError::Kind::backendUnavailable, "correction.backendUnavailable"},
    KindCode{CorrectionError::Kind::inferenceFailed, "correction.inferenceFailed"},
};

QString codeOf(CorrectionError::Kind kind)
{
    for (const KindCode &entry : kKindCodes) {
        if (entry.kind == kind)
            return QLatin1String(entry.code);
    }
    return {};
}

// Whole seconds with the fraction cut off; a limit that is not a finite, representable number
// reads as 0 rather than invoking an undefined conversion.
qint64 wholeSeconds(double seconds)
{
    // The bound lies just below 2^63, about 9.22e18, the first value too large for a qint64; NaN
    // and the infinities are caught by isfinite().
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.0e18)
        return 0;
    return static_cast<qint64>(std::trunc(seconds));
}

}  // namespace

CorrectionError::CorrectionError(Kind kind, double seconds, QString payload)
    : m_kind(kind),
      m_seconds(seconds),
      m_payload(std::move(payload))
{}

CorrectionError CorrectionError::timeout(double seconds) { return CorrectionError(Kind::timeout, seconds, {}); }

CorrectionError CorrectionError::modelNotDownloaded(const QString &model)
{
    return CorrectionError(Kind::modelNotDownloaded, 0, model);
}

CorrectionError CorrectionError::backendUnavailable(const QString &reason)
{
    return CorrectionError(Kind::backendUnavailable, 0, reason);
}

CorrectionError CorrectionError::inferenceFailed(const QString &reason)
{
    return CorrectionError(Kind::inferenceFailed, 0, reason);
}

QString CorrectionError::errorDescription() const
{
    switch (m_kind) {
    case Kind::timeout:
        return QStringLiteral("推理超时（") + QString::number(wholeSeconds(m_seconds)) + QStringLiteral(" 秒）");
    case Kind::modelNotDownloaded:
        return QStringLiteral("模型未下载：") + m_payload;
    case Kind::backendUnavailable:
        return QStringLiteral("后端不可用：") + m_payload;
    case Kind::inferenceFailed:
        return QStringLiteral("推理失败：") + m_payload;
    }
    return {};
}

Error CorrectionError::toError() const
{
    // A timeout of 2.5 gives the detail "2.5" while its message says 2 seconds, which is why
    // fromError() parses the detail and not the message.
    const QString detail = m_kind == Kind::timeout ? QString::number(m_seconds) : m_payload;
    return Error::make(codeOf(m_kind), detail, errorDescription());
}

std::optional<CorrectionError> CorrectionError::fromError(const Error &error)
{
    for (const KindCode &entry : kKindCodes) {
        if (error.code != QLatin1String(entry.code))
            continue;
        if (entry.kind == Kind::timeout)
            return timeout(error.detail.toDouble());
        return CorrectionError(entry.kind, 0, error.detail);
    }
    // Reached for codes outside the table, kCancelledErrorCode among them, so a caller can tell a
    // cancellation from a failure.
    return std::nullopt;
}

}  // namespace parlendo
