/*
 * Runs the history store against real SQLite files in a temporary data folder: reopening, a
 * damaged file, unusable locations and a store with another schema version. The fixture points
 * XDG_DATA_HOME at that folder before a store is built, so the path the store picks and the one
 * the tests compute through AppPaths agree. Scopes carry meaning here: a store is destroyed at the
 * end of its block before another store or a plain SQLite connection uses the same file. Trouble
 * is observed through isAvailable, takeNotice and the returned error codes.
 */
#include "core/log.h"
#include "core/paths.h"
#include "settings/historystore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Must come before a HistoryStore is constructed, because the store's location follows
        // this variable.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        setPrintSink([this](const QString &line) { m_log << line; });
    }
    void TearDown() override
    {
        // The sink captured this fixture; left installed, a later log line would append to a
        // destroyed list.
        setPrintSink(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }
    QString storePath() const { return AppPaths::dataDir() + QStringLiteral("/history.sqlite"); }

    QTemporaryDir m_home;
    QStringList m_log;
};

TEST_F(HistoryStoreTest, ReopensWhatItWrote)
{
    const QDateTime now = QDateTime::currentDateTime();
    const HistoryEntry older = HistoryEntry::make(QStringLiteral("你好，世界"), now.addDays(-2));
    const HistoryEntry empty = HistoryEntry::make(QString(), now);
    const HistoryEntry twin = HistoryEntry::make(QString(), now);  // same text and instant, another entry
    {
        HistoryStore store;
        ASSERT_TRUE(store.isAvailable());
        EXPECT_EQ(store.takeNotice(), std::nullopt);
        // Created after the store is open, so it counts the inserts alone: three inserts, three
        // signals.
        QSignalSpy changed(&store, &HistoryStore::changed);
        // Inserted out of time order: the list sorts by timestamp, not by insertion.
        ASSERT_TRUE(store.insert(empty));
        ASSERT_TRUE(store.insert(older));
        ASSERT_TRUE(store.insert(twin));
        EXPECT_EQ(changed.count(), 3);
    }
    // The first store is gone by now, so whatever this one returns was read back from the file.
    HistoryStore reopened;
    EXPECT_EQ(reopened.filePath(), storePath());
    const auto entries = reopened.entries();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3);
    EXPECT_NE(empty.id, twin.id);
    // Newest first: the two entries made at now take places 0 and 1, the one from two days earlier
    // takes place 2. Which of the two equal instants comes first is left open.
    EXPECT_EQ(entries->at(2).id, older.id);
    EXPECT_EQ(entries->at(2).text, older.text);
    EXPECT_EQ(entries->at(2).timestamp, older.timestamp);
    EXPECT_TRUE(entries->at(0).text.isEmpty());

    ASSERT_TRUE(reopened.remove(older.id));
    // A failed count becomes -1, which matches no real count, so an error shows up as a plain
    // mismatch.
    EXPECT_EQ(reopened.count().valueOr(-1), 2);
    ASSERT_TRUE(reopened.removeAll());
    EXPECT_EQ(reopened.count().valueOr(-1), 0);
}

TEST_F(HistoryStoreTest, DamagedFileIsMovedAsideAndANewStoreWorks)
{
    ASSERT_TRUE(QDir().mkpath(AppPaths::dataDir()));
    QFile garbage(storePath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 23 characters times 400 gives 9200 bytes, well past SQLite's 100-byte header and not
    // starting with its signature.
    const QByteArray junk = QByteArray("this is not a database ").repeated(400);
    garbage.write(junk);
    // Closing flushes the bytes, so the store meets the complete junk file.
    garbage.close();

    HistoryStore store;
    ASSERT_TRUE(store.isAvailable());
    const auto notice = store.takeNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->kind, HistoryNotice::Kind::movedAside);
    EXPECT_EQ(store.takeNotice(), std::nullopt);  // told once
    // A key without a translation is returned as itself, so a text beginning with "history." would
    // mean the lookup failed.
    EXPECT_FALSE(noticeText(*notice, AppSupportedLocale::en).startsWith(QStringLiteral("history.")));

    // Nothing is lost: the damaged bytes are kept under the new name.
    QFile kept(notice->movedAsidePath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);
    EXPECT_TRUE(notice->movedAsidePath.startsWith(storePath() + QStringLiteral(".damaged-")));
    EXPECT_FALSE(m_log.filter(QStringLiteral("moved aside")).isEmpty());

    ASSERT_TRUE(store.insert(HistoryEntry::make(QStringLiteral("after"), QDateTime::currentDateTime())));
    EXPECT_EQ(store.count().valueOr(-1), 1);
}

TEST_F(HistoryStoreTest, UnusableLocationRunsWithoutHistory)
{
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        // The data folder cannot be created: a file sits where it should be.
        {"folder blocked",
         [] {
             QDir().mkpath(QFileInfo(AppPaths::dataDir()).absolutePath());
             // Opening for writing creates the file, which needs the parent folder made just
             // above; the local QFile closes it on return.
             QFile blocker(AppPaths::dataDir());
             blocker.open(QIODevice::WriteOnly);
         }},
        // The store's path is taken by a folder SQLite cannot open.
        {"path is a folder", [this] { QDir().mkpath(storePath()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps the blocking file of the first from deciding the second.
        // It is declared before the store, so it is deleted after the store is destroyed.
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        c.spoil();

        HistoryStore store;
        EXPECT_FALSE(store.isAvailable());
        const auto notice = store.takeNotice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->kind, HistoryNotice::Kind::unavailable);

        const auto inserted = store.insert(HistoryEntry::make(QStringLiteral("x"), QDateTime::currentDateTime()));
        ASSERT_FALSE(inserted);
        EXPECT_EQ(inserted.error().code, QStringLiteral("history.unavailable"));
        // Reading fails as well instead of giving an empty list, so a caller can tell an empty
        // history from an unusable one.
        EXPECT_FALSE(store.entries());
        EXPECT_FALSE(store.removeAll());
    }
}

TEST_F(HistoryStoreTest, StoreOfAnotherSchemaVersionIsLeftUntouched)
{
    {
        HistoryStore store;
        ASSERT_TRUE(store.insert(HistoryEntry::make(QStringLiteral("kept"), QDateTime::currentDateTime())));
    }
    {
        // A separately named connection leaves the store's own connection alone while the version
        // number is changed behind its back.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-bump"));
        db.setDatabaseName(storePath());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 20000"));
        db.close();
    }
    // The QSqlDatabase handle has to be out of scope first, hence the block above; Qt warns that
    // the connection is still in use otherwise.
    QSqlDatabase::removeDatabase(QStringLiteral("test-bump"));

    HistoryStore store;
    EXPECT_FALSE(store.isAvailable());
    EXPECT_EQ(store.takeNotice()->kind, HistoryNotice::Kind::unavailable);
    // Unlike a damaged file, this one must stay under its original name and not be renamed.
    EXPECT_TRUE(QFileInfo::exists(storePath()));
}

}  // namespace
}  // namespace parlendo
