#pragma once

// The dashboard page model over doubles and a real history file, with the session's level
// callback as a plain slot the page assigns.
#include "core/fake/fakescheduler.h"
#include "dashboard/dashboardpage.h"
#include "dashboard/fake/fakeupdateoffer.h"
#include "dashboard/historylistmodel.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "platform/privacy/fake/fakeprivacysettings.h"
#include "session/context/permissiongrants.h"
#include "settings/desktoproadsmodel.h"
#include "settings/historystore.h"
#include "settings/usagecountssync.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace parlendo {
class UsageMetricsStore;
}

namespace parlendo::test {

// Grants whose microphone answer the test sets; each read is noted.
class NotingGrants final : public PermissionGrants {
public:
    MicrophoneStatus microphoneStatus() const override
    {
        if (onRead)
            onRead();
        ++reads;
        return microphone;
    }
    void requestMicrophoneAccess(std::function<void(bool)>) override {}
    void requestSpeechAuthorization(std::function<void(int)>) override {}

    MicrophoneStatus microphone = MicrophoneStatus::authorized;
    mutable int reads = 0;
    std::function<void()> onRead;
};

// Keeps the usage store's header out of the tests that include the app shell's (both name a
// UsageCounter).
class DashboardEnv {
public:
    DashboardEnv();
    ~DashboardEnv();

    QDateTime at(int dayOffset, int hour, int minute) const
    {
        return QDateTime(scheduler.wallNow().date().addDays(dayOffset), QTime(hour, minute));
    }
    void add(const QString &text, const QDateTime &when) { (void)store.insert(HistoryEntry::make(text, when)); }
    // Sends a level the way the session does: to whatever callback was set last.
    void sendLevel(float level) { levelCallback(level); }
    // Answers the trust reads held so far, as a slow bus would at last.
    void answerTrust(bool trusted)
    {
        accessibility.setTrusted(trusted);
        accessibility.answerTrustRequests();
    }

    struct UsageRelease {
        void operator()(UsageMetricsStore *store) const;
    };
    using UsagePtr = std::unique_ptr<UsageMetricsStore, UsageRelease>;
    static UsagePtr makeUsage(DefaultsStore &defaults, UsageCountsSync &sync, const Scheduler &clock);

    QTemporaryDir dir;
    HistoryStore store{dir.filePath(QStringLiteral("history.sqlite"))};
    FakeClipboard clipboard;
    FakeScheduler scheduler;
    FakeDefaultsStore defaults;
    NoUsageCountsSync sync;
    UsagePtr usage = makeUsage(defaults, sync, scheduler);
    HistoryListModel history{store, clipboard, scheduler};
    NotingGrants grants;
    FakeAccessibility accessibility;  // holds its trust answers until answerTrust()
    FakePrivacySettings privacy;
    FakeUpdateOffer updates;
    FakeDesktopSessionProbe desktopSession;  // undetected until the test detects it
    DesktopRoadsModel desktopRoads{desktopSession, clipboard};
    std::function<void(float)> levelCallback = [](float) {};
    int levelCallbackSets = 0;
    DashboardPage page{DashboardPage::Services{[this](DashboardPage::AudioLevelCallback callback) {
                                                   ++levelCallbackSets;
                                                   levelCallback = std::move(callback);
                                               },
                                               history, *usage, grants, accessibility, desktopRoads, privacy, updates,
                                               scheduler}};
};

}  // namespace parlendo::test
