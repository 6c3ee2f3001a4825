// The usage counters' sync: merge rules over the in-memory double, then two "devices" sharing one
// real temporary folder through their folder-backed stores.
#include "core/fake/fakescheduler.h"
#include "dashboard/icloudsyncservice.h"
#include "dashboard/usagemetricsstore.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "platform/syncstore/fake/fakesyncedkeyvaluestore.h"
#include "platform/syncstore/linux/folderkeyvaluestore.h"
#include "settings/asrsettings.h"
#include "settings/dailycounts.h"
#include "settings/recordingindicators.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace parlendo {
namespace {

using Counts = QMap<QString, qint64>;

constexpr int kWaitMs = 5000;
const QString kCountsKey = QStringLiteral("usage_metrics_daily_counts");
const QString kA = QStringLiteral("2024-03-01"), kB = QStringLiteral("2024-03-02");

// ---- Merge rules, on the double --------------------------------------------------------------

class SyncMergeTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_local.setBool(QStringLiteral("icloud_sync_enabled"), true);
        m_peerStore.setData(iCloudSyncService::usageMetricsKey, "{}");
    }

    FakeSyncedCloud m_cloud;
    FakeSyncedKeyValueStore m_peerStore{m_cloud, QStringLiteral("peer")};
    FakeDefaultsStore m_local;
    FakeSyncedKeyValueStore m_localStore{m_cloud, QStringLiteral("local")};
    iCloudSyncService m_service{m_local, m_localStore};
};

TEST_F(SyncMergeTest, RemoteCountsRaiseAndAddDaysButNeverLowerOrRemove)
{
    struct Case {
        const char *name;
        QByteArray remote;
        QVariant local;
        QVariant expected;
        bool written;
    };
    const Case cases[] = {
        {"larger remote day taken, zero day not added", R"({"2024-03-01":5,"2024-03-02":0})", QVariantMap{{kA, 3}},
         QVariantMap{{kA, 5}}, true},
        {"smaller remote day changes nothing", R"({"2024-03-01":2})", QVariantMap{{kA, 7}}, QVariantMap{{kA, 7}},
         false},
        {"local-only days stay", R"({"2024-03-02":1})", QVariantMap{{kA, 7}}, QVariantMap{{kA, 7}, {kB, 1}}, true},
        {"not JSON", "not json", QVariantMap{{kA, 1}}, QVariantMap{{kA, 1}}, false},
        {"a text value rejects the whole value", R"({"2024-03-01":9,"2024-03-02":"x"})", QVariantMap{{kA, 1}},
         QVariantMap{{kA, 1}}, false},
        {"an unreadable local value stays as it was", R"({"2024-03-01":4})", QVariantMap{{kA, 1}, {kB, "x"}},
         QVariantMap{{kA, 4}, {kB, "x"}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_local.setObject(kCountsKey, c.local);
        const int writesBefore = m_local.writeCount(kCountsKey);
        m_peerStore.setData(iCloudSyncService::usageMetricsKey, c.remote);
        QSignalSpy changed(&m_localStore, &SyncedKeyValueStore::changedExternally);

        m_localStore.synchronize();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(m_local.object(kCountsKey), c.expected);
        EXPECT_EQ(m_local.writeCount(kCountsKey) > writesBefore, c.written);
    }
}

TEST_F(SyncMergeTest, SyncOffOrNoAccountNeitherPushesNorMerges)
{
    for (bool noAccount : {false, true}) {
        SCOPED_TRACE(noAccount ? "no account" : "sync off");
        m_local.setBool(QStringLiteral("icloud_sync_enabled"), noAccount);
        m_localStore.setAvailable(!noAccount);
        m_local.setObject(kCountsKey, QVariantMap{{kA, 1}});
        m_peerStore.setData(iCloudSyncService::usageMetricsKey, R"({"2024-03-01":8})");

        m_localStore.synchronize();
        m_service.push({{kA, 1}});
        m_service.pushOnSwitchingOn({{kA, 1}});
        EXPECT_EQ(m_local.object(kCountsKey), QVariant(QVariantMap{{kA, 1}}));
        EXPECT_FALSE(m_cloud.devices.value(QStringLiteral("local")).contains(iCloudSyncService::usageMetricsKey));
    }
}

// Another device's value is taken only as every device writes it: day keys and plausible counts.
TEST_F(SyncMergeTest, ValuesWithEntriesNoDeviceWritesAreRefusedWhole)
{
    struct Case {
        const char *name;
        QByteArray remote;
        bool taken;
    };
    const Case cases[] = {
        {"not a day", R"({"2024-03-01":4,"today":1})", false},
        {"a day without its zeros", R"({"2024-03-01":4,"2024-3-2":1})", false},
        {"a day no calendar has", R"({"2024-03-01":4,"2024-02-30":1})", false},
        {"a day with a time", R"({"2024-03-01":4,"2024-03-02T00:00":1})", false},
        {"the largest integer", R"({"2024-03-01":9223372036854775807})", false},
        {"one past the largest count", R"({"2024-03-01":1000001})", false},
        {"a negative count", R"({"2024-03-01":4,"2024-03-02":-1})", false},
        {"the largest count", R"({"2024-03-01":1000000})", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_local.setObject(kCountsKey, QVariantMap{{kA, 1}});
        m_peerStore.setData(iCloudSyncService::usageMetricsKey, c.remote);
        m_localStore.synchronize();
        EXPECT_EQ(m_local.object(kCountsKey).toMap().value(kA).toLongLong() > 1, c.taken);
        EXPECT_EQ(m_local.object(kCountsKey).toMap().size(), 1);
    }
}

TEST_F(SyncMergeTest, PushesCarryOnlyWhatEveryDeviceReads)
{
    m_service.push({{kA, 2}, {QStringLiteral("bogus"), 3}, {kB, std::numeric_limits<qint64>::max()}});
    const StampedValue pushed =
        m_cloud.devices.value(QStringLiteral("local")).value(iCloudSyncService::usageMetricsKey);
    EXPECT_EQ(iCloudSyncService::decodeCounts(pushed.data), Counts({{kA, 2}}));
}

// A clear holds against every device's counts of the cleared days, this device's own clear as well
// as one another device published; later days still come in.
TEST_F(SyncMergeTest, ClearedDaysAreNeverTakenAgain)
{
    const QString kC = QStringLiteral("2024-03-03");
    struct Case {
        const char *name;
        std::optional<QDate> ownClear;
        QByteArray peersClear;  // empty: none
        QVariantMap expected;
    };
    const Case cases[] = {
        {"no clear", std::nullopt, {}, {{kA, 5}, {kB, 3}, {kC, 1}}},
        {"cleared here", QDate(2024, 3, 1), {}, {{kB, 3}, {kC, 1}}},
        {"cleared by the peer", std::nullopt, "2024-03-02", {{kC, 1}}},
        {"the later clear holds", QDate(2024, 3, 1), "2024-03-02", {{kC, 1}}},
        {"a peer's clear of a day to come is no clear", std::nullopt, "2024-06-01", {{kA, 5}, {kB, 3}, {kC, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_local.removeObject(kCountsKey);
        m_local.removeObject(kUsageClearedThroughKey);
        if (c.ownClear)
            writeClearedThrough(m_local, *c.ownClear);
        m_cloud.devices.clear();
        m_cloud.clock = QDateTime(QDate(2024, 3, 3), QTime(12, 0), Qt::UTC);
        if (!c.peersClear.isEmpty())
            m_peerStore.setData(iCloudSyncService::clearedKey, c.peersClear);
        m_peerStore.setData(iCloudSyncService::usageMetricsKey, R"({"2024-03-01":5,"2024-03-02":3,"2024-03-03":1})");
        m_localStore.synchronize();
        m_service.mergeRemoteCounts();  // the same value as the case before raises no change
        EXPECT_EQ(m_local.object(kCountsKey), QVariant(c.expected));
    }
}

// ---- Two devices on one folder -------------------------------------------------------------------

// One machine: its defaults, its folder store and service, its counters and settings. Built and
// destroyed whole, as a launch and a quit; the defaults (the machine's disk) outlive it.
struct Machine {
    Machine(FakeDefaultsStore &defaults, const FakeScheduler &clock)
        : store(defaults, clock),
          service(defaults, store),
          metrics(defaults, service, clock),
          settings(defaults, loginItem, indicators, service)
    {}

    FolderKeyValueStore store;
    iCloudSyncService service;
    UsageMetricsStore metrics;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    ASRSettings settings;
};

class TwoDevicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        for (FakeDefaultsStore *defaults : {&m_disk1, &m_disk2}) {
            defaults->setString(FolderKeyValueStore::kFolderKey, m_folder.path());
            defaults->setBool(QStringLiteral("icloud_sync_enabled"), true);
        }
        launch1();
        launch2();
    }

    void launch1() { m_one = std::make_unique<Machine>(m_disk1, m_clock); }
    void launch2() { m_two = std::make_unique<Machine>(m_disk2, m_clock); }
    // A later moment for every write, as the machines' clocks would give.
    void tick() { m_clock.advance(std::chrono::seconds(1)); }
    QVariant counts(const FakeDefaultsStore &disk) const { return disk.object(kCountsKey); }
    static bool awaitChange(Machine &machine)
    {
        QSignalSpy spy(&machine.store, &SyncedKeyValueStore::changedExternally);
        return spy.wait(kWaitMs);
    }
    QString today() const { return UsageMetricsStore::dayKey(m_clock.wallNow().date()); }

    QTemporaryDir m_folder;
    FakeScheduler m_clock;
    FakeDefaultsStore m_disk1, m_disk2;
    std::unique_ptr<Machine> m_one, m_two;
};

TEST_F(TwoDevicesTest, TwoDevicesExchangeTheirDays)
{
    m_disk1.setObject(kCountsKey, QVariantMap{{kA, 4}});
    m_disk2.setObject(kCountsKey, QVariantMap{{kA, 1}, {kB, 2}});

    tick();
    m_two->service.push({{kA, 1}, {kB, 2}});
    ASSERT_TRUE(awaitChange(*m_one));
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kA, 4}, {kB, 2}}));

    tick();
    m_one->metrics.incrementToday();
    ASSERT_TRUE(awaitChange(*m_two));
    EXPECT_EQ(counts(m_disk2), QVariant(QVariantMap{{kA, 4}, {kB, 2}, {today(), 1}}));
    EXPECT_EQ(counts(m_disk1), counts(m_disk2));
}

TEST_F(TwoDevicesTest, PeerFileReplacedByRenameIsMerged)
{
    // A sync tool writes a temporary file and renames it over the peer's file; the second time
    // proves the watch survived the first replacement.
    const QString peerFile = QDir(m_folder.path()).filePath(m_two->store.deviceId() + QStringLiteral(".json"));
    for (qint64 count : {6, 9}) {
        SCOPED_TRACE(count);
        tick();
        const QByteArray data = iCloudSyncService::encodeCounts({{kA, count}});
        const QJsonObject file{{iCloudSyncService::usageMetricsKey,
                                QJsonObject{{"data", QString::fromLatin1(data.toBase64())},
                                            {"written", m_clock.wallNow().toUTC().toString(Qt::ISODateWithMs)}}}};
        const QString temporary = QDir(m_folder.path()).filePath(QStringLiteral(".syncthing.peer.tmp"));
        QFile out(temporary);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(file).toJson());
        out.close();
        QFile::remove(peerFile);
        ASSERT_TRUE(QFile::rename(temporary, peerFile));

        ASSERT_TRUE(awaitChange(*m_one));
        EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kA, count}}));
    }
}

TEST_F(TwoDevicesTest, SwitchingSyncOnTakesInOtherMachinesDays)
{
    m_disk1.setBool(QStringLiteral("icloud_sync_enabled"), false);
    m_one = nullptr;
    launch1();  // the new machine: sync off, nothing counted yet
    tick();
    m_two->service.push({{kA, 5}});
    m_disk2.setObject(kCountsKey, QVariantMap{{kA, 5}});
    ASSERT_TRUE(awaitChange(*m_one));
    EXPECT_FALSE(m_disk1.contains(kCountsKey));  // sync off: nothing merged

    tick();
    m_one->settings.setICloudSyncEnabled(true);
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kA, 5}}));
    m_two->store.synchronize();
    EXPECT_EQ(counts(m_disk2), QVariant(QVariantMap{{kA, 5}}));
    const std::optional<SyncedValue> shared = m_two->store.value(iCloudSyncService::usageMetricsKey);
    ASSERT_TRUE(shared);
    EXPECT_EQ(iCloudSyncService::decodeCounts(shared->data), Counts({{kA, 5}}));

    // A clear on the first machine holds over a restart and over switching on again, since the
    // newest shared value is its own.
    m_one->metrics.reset();
    m_one = nullptr;
    launch1();
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap()));
    tick();
    m_one->settings.setICloudSyncEnabled(true);
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap()));
}

TEST_F(TwoDevicesTest, RestartMergesPeersNewerValueBeforeTheFirstPush)
{
    tick();
    m_one->service.push({{kA, 1}});
    m_disk1.setObject(kCountsKey, QVariantMap{{kA, 1}});
    ASSERT_TRUE(awaitChange(*m_two));
    m_one = nullptr;  // quit

    tick();
    m_two->service.push({{kA, 1}, {kB, 3}});
    launch1();  // the first scan merges, before anything is counted or pushed
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kA, 1}, {kB, 3}}));
}

TEST_F(TwoDevicesTest, OwnWritesAndPeersMalformedFilesMergeNothing)
{
    m_disk1.setObject(kCountsKey, QVariantMap{{kA, 2}});
    QSignalSpy ownSignals(&m_one->store, &SyncedKeyValueStore::changedExternally);

    // Our own write: the peer hears of it, we do not.
    tick();
    m_one->service.push({{kA, 2}});
    ASSERT_TRUE(awaitChange(*m_two));
    m_one->store.synchronize();
    EXPECT_EQ(ownSignals.count(), 0);

    // A peer file that is no JSON, a conflict copy, and a value holding a text.
    const QDir folder(m_folder.path());
    const QString third = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSaveFile broken(folder.filePath(third + QStringLiteral(".json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"release_usage_metrics\": {\"data\": ");
    ASSERT_TRUE(broken.commit());
    QFile conflict(folder.filePath(m_two->store.deviceId() + QStringLiteral(".sync-conflict-20240301.json")));
    ASSERT_TRUE(conflict.open(QIODevice::WriteOnly));
    conflict.write(
        QJsonDocument(
            QJsonObject{{iCloudSyncService::usageMetricsKey,
                         QJsonObject{{"data", QString::fromLatin1(QByteArray(R"({"2024-03-01":50})").toBase64())},
                                     {"written", "2030-01-01T00:00:00.000Z"}}}})
            .toJson());
    conflict.close();
    m_one->store.synchronize();
    EXPECT_EQ(ownSignals.count(), 0);

    tick();
    m_two->store.setData(iCloudSyncService::usageMetricsKey, R"({"2024-03-01":40,"2024-03-02":"x"})");
    ASSERT_TRUE(awaitChange(*m_one));
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kA, 2}}));
}

// What a device of an older version takes a device file for: every entry {"data": base64,
// "written": ISO time}, or the whole file is refused; the counts an object of integers.
bool readsAsAnOlderVersionDoes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject entries = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const auto data = QByteArray::fromBase64Encoding(entry.value("data").toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        if (!entry.value("data").isString() || !data
            || !QDateTime::fromString(entry.value("written").toString(), Qt::ISODateWithMs).isValid())
            return false;
        if (it.key() == iCloudSyncService::usageMetricsKey) {
            const QJsonObject counts = QJsonDocument::fromJson(*data).object();
            for (const QJsonValue &count : counts) {
                if (!count.isDouble() || count.toDouble() != std::floor(count.toDouble()))
                    return false;
            }
        }
    }
    return !entries.isEmpty();
}

// Other devices' files whose stamps lie beyond every clock, one in the year 9999, one in 4046: a
// device that reads the folder only after ours wrote agrees with ours on the newest value, ours
// still writes stamps every device reads, keeps its other keys, and its write stays the newest
// however often either device rescans.
TEST_F(TwoDevicesTest, StampsBeyondEveryClockSplitNoDevices)
{
    m_two = nullptr;
    const auto writeDeviceFile = [this](const QMap<QString, QByteArray> &values, const QString &written) {
        QJsonObject entries;
        for (auto it = values.begin(); it != values.end(); ++it)
            entries.insert(it.key(), QJsonObject{{"data", QString::fromLatin1(it->toBase64())}, {"written", written}});
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json";
        QSaveFile out(QDir(m_folder.path()).filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(entries).toJson());
        ASSERT_TRUE(out.commit());
    };
    // The first also claims every day up to its own as cleared.
    writeDeviceFile(
        {{iCloudSyncService::usageMetricsKey, R"({"2024-03-01":9})"}, {iCloudSyncService::clearedKey, "9999-12-30"}},
        "9999-12-31T23:59:59.999Z");
    writeDeviceFile({{iCloudSyncService::usageMetricsKey, R"({"2024-03-01":7})"}}, "4046-03-05T09:07:03.000Z");
    m_one->store.synchronize();
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kA, 9}}));

    tick();
    m_one->store.setData(QStringLiteral("note"), "kept");
    tick();
    m_one->metrics.incrementToday();
    tick();
    launch2();
    EXPECT_EQ(counts(m_disk2), QVariant(QVariantMap{{kA, 9}, {today(), 1}}));
    const std::optional<SyncedValue> note = m_two->store.value(QStringLiteral("note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->data, "kept");
    EXPECT_LE(note->written, m_clock.wallNow());

    const QString own = QDir(m_folder.path()).filePath(m_one->store.deviceId() + ".json");
    EXPECT_TRUE(readsAsAnOlderVersionDoes(own));
    for (int rescan = 0; rescan < 3; ++rescan) {
        SCOPED_TRACE(rescan);
        tick();
        m_one->store.synchronize();
        m_two->store.synchronize();
        const std::optional<SyncedValue> first = m_one->store.value(iCloudSyncService::usageMetricsKey);
        const std::optional<SyncedValue> second = m_two->store.value(iCloudSyncService::usageMetricsKey);
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->ours);
        EXPECT_EQ(second->device, m_one->store.deviceId());
        EXPECT_EQ(second->data, first->data);
    }
}

// A clear made after a merge stays made over a restart and over the days a peer still holds, on
// this device and, for the days it covers, on the others too; a device of an older version still
// reads the clearing device's file.
TEST_F(TwoDevicesTest, AClearHoldsOverTheDaysOtherDevicesStillHold)
{
    tick();
    m_two->service.push({{kA, 5}});
    m_disk2.setObject(kCountsKey, QVariantMap{{kA, 5}});
    ASSERT_TRUE(awaitChange(*m_one));
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kA, 5}}));

    tick();
    m_one->metrics.reset();
    m_one = nullptr;
    launch1();
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap()));

    // The peer counts the next day and pushes the cleared day with it.
    m_clock.advance(std::chrono::hours(24));
    const QString nextDay = today();
    m_two->metrics.incrementToday();
    ASSERT_TRUE(awaitChange(*m_one));
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{nextDay, 1}}));

    // A device of an older version writes a larger count of the cleared day: the peer keeps its own
    // count of it and takes the new day.
    tick();
    const QString old = QDir(m_folder.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json");
    QSaveFile out(old);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QByteArray oldCounts = iCloudSyncService::encodeCounts({{kA, 7}, {nextDay, 3}});
    out.write(
        QJsonDocument(QJsonObject{{iCloudSyncService::usageMetricsKey,
                                   QJsonObject{{"data", QString::fromLatin1(oldCounts.toBase64())},
                                               {"written", m_clock.wallNow().toUTC().toString(Qt::ISODateWithMs)}}}})
            .toJson());
    ASSERT_TRUE(out.commit());
    ASSERT_TRUE(awaitChange(*m_two));
    EXPECT_EQ(counts(m_disk2), QVariant(QVariantMap{{kA, 5}, {nextDay, 3}}));

    EXPECT_TRUE(readsAsAnOlderVersionDoes(QDir(m_folder.path()).filePath(m_one->store.deviceId() + ".json")));
}

TEST_F(TwoDevicesTest, NewFolderIsWatchedAtOnce)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    m_disk1.setString(FolderKeyValueStore::kFolderKey, other.path());
    m_disk2.setString(FolderKeyValueStore::kFolderKey, other.path());
    tick();
    m_two->service.push({{kB, 7}});
    ASSERT_TRUE(awaitChange(*m_one));
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kB, 7}}));

    m_disk1.setString(FolderKeyValueStore::kFolderKey, QString());  // no account
    tick();
    m_two->service.push({{kB, 8}});
    m_one->service.push({{kB, 1}});
    EXPECT_FALSE(m_one->store.isAvailable());
    EXPECT_EQ(counts(m_disk1), QVariant(QVariantMap{{kB, 7}}));
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files).size(), 1);  // only the peer's file
}

}  // namespace
}  // namespace parlendo
