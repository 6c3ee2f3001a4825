#pragma once

#include <QString>

#include <optional>

namespace parlendo {

// The about card's version text: the version, and the build in brackets unless it is empty or "1";
// an absent version reads "—".
QString appVersionText(const std::optional<QString> &version, const QString &build);

}  // namespace parlendo
