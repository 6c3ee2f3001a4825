#pragma once

#include "dashboard/updateoffer.h"
#include "dashboard/usagecounter.h"

#include <QObject>
#include <QString>

namespace parlendo {

// What the app shell uses of the subsystems that sit beside it (usage counters, translator, update
// checker, release notes). Each is an interface the app composes (the updater's: AppUpdates).
// GUI thread only.

// The daily usage counters: UsageCounter (dashboard/usagecounter.h).

// The floating translator panel and its double-tap hotkey.
class TranslatorPanel {
public:
    virtual ~TranslatorPanel() = default;
    // Wires and starts the hotkey monitor; called once at launch.
    virtual void install() = 0;
    // Brings the panel forward when the translator is enabled.
    virtual void show() = 0;
    // The monitor follows the translator key now in the settings.
    virtual void updateHotkey() = 0;
};

// The update checker as the main window sees it: whether the server demands an update, and the
// offered release that the dashboard's update button shows.
class UpdateChecker : public UpdateOffer {
    Q_OBJECT
    Q_PROPERTY(bool isForceUpdate READ isForceUpdate NOTIFY isForceUpdateChanged)
public:
    using UpdateOffer::UpdateOffer;
    virtual bool isForceUpdate() const = 0;

signals:
    void isForceUpdateChanged();
};

// The release-notes table.
class WhatsNewReleases {
public:
    virtual ~WhatsNewReleases() = default;
    // True when a release newer than the last one shown is in the table.
    virtual bool hasReleaseToShow() const = 0;
    // Records the newest release as shown.
    virtual void markShown() = 0;
};

}  // namespace parlendo
