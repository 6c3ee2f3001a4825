// Sync switched on from the settings page, over the real folder store: the folder the page chose
// receives this device's file with the local counters, and reads back.
#include "core/fake/fakescheduler.h"
#include "dashboard/icloudsyncservice.h"
#include "platform/syncstore/linux/folderkeyvaluestore.h"
#include "settings/dailycounts.h"
#include "settingstestenv.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using test::SettingsEnv;

// The whole way is covered: local counts in the defaults, the folder chosen through the view, the
// file written on switching on, and the same file read back through the service.
TEST(SettingsSync, SwitchingSyncOnWritesThisDevicesFileIntoTheChosenFolder)
{
    SettingsEnv env;
    FolderKeyValueStore store(env.defaults, env.scheduler);
    // The settings object inside env is tied to a sync that does nothing, so a second one is built
    // below on the real service. Both share env.defaults, where the counts and the chosen folder
    // are kept.
    iCloudSyncService sync(env.defaults, store);
    ASRSettings settings(env.defaults, env.loginItem, env.indicators, sync);
    // The five callbacks and the version and build texts are left empty, as this test asks for
    // none of them.
    SettingsView view(SettingsView::Services{settings,
                                             env.defaults,
                                             env.devices,
                                             env.grants,
                                             env.accessibility,
                                             env.desktopRoads,
                                             env.privacy,
                                             env.scheduler,
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {}});

    QTemporaryDir folder;
    // The count and the folder are in place before sync goes on, so that switching on has
    // something to write and somewhere to write it.
    env.defaults.setObject(kUsageDailyCountsKey, QVariantMap{{QStringLiteral("2024-03-05"), qint64(4)}});
    ASSERT_TRUE(view.setSyncFolder(QUrl::fromLocalFile(folder.path())));
    settings.setICloudSyncEnabled(true);

    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.json")}, QDir::Files);
    // Comparing the whole list also rules out a second JSON file beside the one named after this
    // device.
    ASSERT_EQ(files, QStringList{store.deviceId() + QStringLiteral(".json")});
    const std::optional<QMap<QString, qint64>> shared = sync.pullRemoteCounts();
    // An optional without a value would be a failed reading, which differs from a reading that
    // found no counts.
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(*shared, (QMap<QString, qint64>{{QStringLiteral("2024-03-05"), 4}}));
}

}  // namespace
}  // namespace parlendo
