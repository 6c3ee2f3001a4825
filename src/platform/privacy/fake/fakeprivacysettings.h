#pragma once

#include "platform/privacy/privacysettings.h"

#include <QStringList>

namespace parlendo {

// Records every pane asked for, as "anchor locale", and answers `opens`.
class FakePrivacySettings final : public PrivacySettings {
public:
    bool openPrivacySettings(const QString &anchor, const QString &localeIdentifier) override
    {
        opened << anchor + QLatin1Char(' ') + localeIdentifier;
        return opens;
    }

    QStringList opened;
    bool opens = true;
};

}  // namespace parlendo
