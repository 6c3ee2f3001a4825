#pragma once

#include "core/result.h"

#include <QString>

#include <optional>

namespace parlendo {

// The failures of the correction back ends and the correction service. errorDescription() is the
// text that reaches the user and the logs, so its wording is fixed.
class CorrectionError {
public:
    enum class Kind { timeout, modelNotDownloaded, backendUnavailable, inferenceFailed };

    // The time limit that ran out, in seconds.
    static CorrectionError timeout(double seconds);
    // `model` names the model whose files are absent.
    static CorrectionError modelNotDownloaded(const QString &model);
    static CorrectionError backendUnavailable(const QString &reason);
    static CorrectionError inferenceFailed(const QString &reason);

    Kind kind() const { return m_kind; }
    double seconds() const { return m_seconds; }   // timeout only; 0 otherwise
    QString payload() const { return m_payload; }  // empty for timeout

    // "推理超时（5 秒）", "模型未下载：<model>", "后端不可用：<reason>", "推理失败：<reason>".
    QString errorDescription() const;

    // As a generic error: code "correction.<kind>", the payload (or the seconds) as detail, the
    // description as message. fromError() reads it back; nothing for any other error.
    Error toError() const;
    static std::optional<CorrectionError> fromError(const Error &error);

    friend bool operator==(const CorrectionError &, const CorrectionError &) = default;

private:
    CorrectionError(Kind kind, double seconds, QString payload);

    Kind m_kind;
    double m_seconds = 0;
    QString m_payload;
};

// The error a generation stopped by cancellation ends with; it is not a CorrectionError.
inline constexpr char kCancelledErrorCode[] = "cancelled";

}  // namespace parlendo
