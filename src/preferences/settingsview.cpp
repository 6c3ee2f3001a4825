#include "preferences/settingsview.h"

namespace parlendo {

QString appVersionText(const std::optional<QString> &version, const QString &build)
{
    const QString shortVersion = version.value_or(QStringLiteral("—"));
    if (build.isEmpty() || build == QLatin1String("1"))
        return shortVersion;
    return shortVersion + QStringLiteral(" (") + build + QLatin1Char(')');
}

}  // namespace parlendo
