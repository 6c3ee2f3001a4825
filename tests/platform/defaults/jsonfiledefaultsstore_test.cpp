/*
 * Runs the file-backed store against real files in a temporary folder. Most tests let one store
 * write, by leaving its scope, by flush() or after a delay, and then open a second store on the
 * same path, which can only know what reached the disk. Others plant a damaged file first and
 * check that it is moved aside, reported and replaced by an empty store. The log lines printed
 * meanwhile are captured, because warnings are part of what is checked.
 */
#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "platform/defaults/linux/jsonfiledefaultsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace parlendo;

namespace {

// The test framework builds a new fixture for each test, so folder and captured lines start fresh
// per test; rows of a table inside one test share them and must clean up themselves.
class JsonFileDefaultsStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setPrintSink([this](const QString &line) { m_printed << line; });
    }
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed, or a later log line would be appended to a dead list.
    void TearDown() override { setPrintSink(nullptr); }

    // The temporary folder starts without cfg, so a store that saves here has to create the folder
    // as well.
    QString path() const { return m_dir.filePath(QStringLiteral("cfg/defaults.json")); }
    // Creates the folder first, since opening a file does not. The file is closed when f leaves
    // scope, so a store opened after the call sees all the bytes. A failed assertion ends only
    // this helper, not the calling test.
    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("cfg")));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives bare file names, so callers put cfg/ in front again; a missing folder gives an empty
    // list.
    QStringList asideFiles() const
    {
        return QDir(m_dir.filePath(QStringLiteral("cfg"))).entryList({QStringLiteral("defaults.json.corrupt-*")});
    }

    QTemporaryDir m_dir;
    QStringList m_printed;
};

}  // namespace

TEST_F(JsonFileDefaultsStoreTest, EveryKindSurvivesARestartAsItsOwnKind)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const QVariantMap counts{{QStringLiteral("2026-12-16"), QVariant::fromValue<qint64>(12)}};
    {
        JsonFileDefaultsStore store(path());
        store.setObject(QStringLiteral("bool"), true);
        // This is 2^53 + 1, the first whole number a double cannot hold: a store that passed it
        // through a JSON number read as a double would return a value ending in 992.
        store.setObject(QStringLiteral("int"), QVariant::fromValue<qint64>(9'007'199'254'740'993LL));
        // A whole-numbered double could easily come back as an integer, which is why its type is
        // checked below and not only its value.
        store.setObject(QStringLiteral("one"), 1.0);
        store.setObject(QStringLiteral("text"), QStringLiteral("英文"));
        // The length is given because the first byte is zero and would otherwise end the array at
        // once; 0xff is not valid UTF-8, so these bytes cannot pass as plain text.
        store.setObject(QStringLiteral("data"), QByteArray("\x00\xff", 2));
        store.setObject(QStringLiteral("date"), date);
        store.setObject(QStringLiteral("dict"), counts);
        store.setObject(QStringLiteral("list"), QVariantList{QStringLiteral("a"), false});
    }
    // The first store has been destroyed without a flush() call, so its values must have been
    // saved by the end of its scope.
    JsonFileDefaultsStore reopened(path());
    EXPECT_EQ(reopened.object(QStringLiteral("bool")), QVariant(true));
    EXPECT_EQ(reopened.object(QStringLiteral("int")).toLongLong(), 9'007'199'254'740'993LL);
    EXPECT_EQ(reopened.object(QStringLiteral("one")).typeId(), QMetaType::Double);
    EXPECT_EQ(reopened.object(QStringLiteral("text")).typeId(), QMetaType::QString);
    EXPECT_EQ(reopened.data(QStringLiteral("data")), QByteArray("\x00\xff", 2));
    EXPECT_EQ(reopened.object(QStringLiteral("date")).toDateTime(), date);
    EXPECT_EQ(reopened.dictionary(QStringLiteral("dict")), counts);
    EXPECT_EQ(reopened.array(QStringLiteral("list")), (QVariantList{QStringLiteral("a"), false}));
    // Neither the first start without a file nor the sound reload may print a warning.
    EXPECT_TRUE(m_printed.isEmpty()) << m_printed.join('\n').toStdString();
}

// Whatever the store writes, it loads again: a value it could not read back is refused when set,
// so one such value never costs every other setting at the next start.
TEST_F(JsonFileDefaultsStoreTest, ValuesTheLoaderWouldRefuseAreNeverWritten)
{
    // 23:00 on the last day of 9999, five hours behind UTC, is 04:00 on the first day of 10000 in
    // UTC. Likewise 00:30 on the first day of year 1, an hour ahead, is 23:30 on the day before in
    // UTC.
    const QDateTime pastYear9999(QDate(9999, 12, 31), QTime(23, 0), QTimeZone(-5 * 3600));
    const QDateTime beforeYear1(QDate(1, 1, 1), QTime(0, 30), QTimeZone(3600));
    struct Case {
        const char *name;
        QVariant value;
    };
    const Case cases[] = {
        {"date whose UTC form is in the year 10000", pastYear9999},
        {"date whose UTC form is before the year 1", beforeYear1},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"such a date in a dictionary", QVariantMap{{QStringLiteral("at"), pastYear9999}}},
        {"NaN in a list", QVariantList{1.0, std::numeric_limits<double>::quiet_NaN()}},
    };
    // The last millisecond that is still allowed, stored beside each bad value to show that the
    // limit does not refuse one value too many.
    const QDateTime lastDay(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the settings saved by the previous row would still be there and could
        // satisfy the checks on the reopened store.
        QFile::remove(path());
        m_printed.clear();
        {
            JsonFileDefaultsStore store(path());
            store.setString(QStringLiteral("asr_provider"), QStringLiteral("SenseVoice"));
            store.setObject(QStringLiteral("last"), lastDay);
            store.setObject(QStringLiteral("bad"), c.value);
            // The refusal happens in setObject itself, so the value is not even held in memory.
            // One printed line in all also shows that the two good values were taken silently.
            EXPECT_FALSE(store.contains(QStringLiteral("bad")));
            ASSERT_EQ(m_printed.size(), 1);
            EXPECT_TRUE(m_printed.first().contains(QStringLiteral("refused")));
        }
        JsonFileDefaultsStore reopened(path());
        EXPECT_EQ(reopened.string(QStringLiteral("asr_provider")), QStringLiteral("SenseVoice"));
        EXPECT_EQ(reopened.object(QStringLiteral("last")).toDateTime(), lastDay);
        // No copy moved aside means that the loader accepted the file as a whole.
        EXPECT_TRUE(asideFiles().isEmpty());
    }
}

TEST_F(JsonFileDefaultsStoreTest, ChangesReachTheFileShortlyAfterwardsCoalesced)
{
    JsonFileDefaultsStore store(path());
    store.setString(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(store.string(QStringLiteral("a")), QStringLiteral("1"));  // in memory at once
    EXPECT_FALSE(QFile::exists(path()));
    store.setString(QStringLiteral("a"), QStringLiteral("2"));
    store.removeObject(QStringLiteral("missing"));
    // qWaitFor handles events while it polls, which gives a delayed save the chance to run in this
    // test without a fake scheduler.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path()); }, 5000));
    EXPECT_EQ(JsonFileDefaultsStore(path()).string(QStringLiteral("a")), QStringLiteral("2"));
}

// A change every 100 ms must not put the write off for ever: a kill after three seconds of such
// changes finds at most the last second of them missing.
TEST_F(JsonFileDefaultsStoreTest, SteadyChangesStillReachTheFileWithinTheBound)
{
    using namespace std::chrono_literals;
    // Declared before the store, which is given a reference to it, so that it is destroyed after
    // the store.
    FakeScheduler scheduler;
    JsonFileDefaultsStore store(path(), scheduler);
    // Opens a new store for each look, so it reads the file and not the memory of the store under
    // test, much as a restart after a kill would.
    const auto onDisk = [&] { return JsonFileDefaultsStore(path()).integer(QStringLiteral("count")); };
    store.setInteger(QStringLiteral("count"), 1);
    scheduler.advance(JsonFileDefaultsStore::kSaveDelay - 1ms);
    EXPECT_FALSE(QFile::exists(path()));  // a lone change still waits for a quiet moment
    scheduler.advance(1ms);
    EXPECT_EQ(onDisk(), 1);

    // Ten changes make one second, so at count 30 the file must hold at least 20. The file already
    // holds 1, so the bound first demands a newer write at count 12.
    for (int count = 2; count <= 30; ++count) {
        store.setInteger(QStringLiteral("count"), count);
        scheduler.advance(100ms);
        EXPECT_GE(onDisk(), count - 10) << "at " << count;
    }
}

TEST_F(JsonFileDefaultsStoreTest, DamagedFileIsMovedAsideAndStoreStartsEmpty)
{
    struct Case {
        const char *name;
        QByteArray content;
    };
    // One bad value is enough to reject the whole file, even when the JSON around it is sound.
    // 1e999 is too large for a double, and the date becomes 04:00 on the first day of 10000 once
    // it is turned into UTC.
    const Case cases[] = {
        {"not json", "{\"format\": \"parlendo-defaults\", "},
        {"plain json without tags", R"({"asr_provider": "SenseVoice"})"},
        {"unknown tag", R"({"format":"parlendo-defaults","version":1,"values":{"k":{"float":1}}})"},
        {"bad integer", R"({"format":"parlendo-defaults","version":1,"values":{"k":{"int":"1.5"}}})"},
        {"infinite double", R"({"format":"parlendo-defaults","version":1,"values":{"k":{"double":1e999}}})"},
        {"date past the year 9999 in UTC",
         R"({"format":"parlendo-defaults","version":1,"values":{"k":{"date":"9999-12-31T23:00:00-05:00"}}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copies left by earlier rows would break the count of one below and make first() name the
        // wrong file.
        for (const QString &f : asideFiles())
            QFile::remove(m_dir.filePath(QStringLiteral("cfg/") + f));
        m_printed.clear();
        writeFile(c.content);

        JsonFileDefaultsStore store(path());
        EXPECT_TRUE(store.keys().isEmpty());
        ASSERT_EQ(asideFiles().size(), 1);
        QFile aside(m_dir.filePath(QStringLiteral("cfg/") + asideFiles().first()));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.content);  // nothing lost
        ASSERT_EQ(m_printed.size(), 1);
        EXPECT_TRUE(m_printed.first().contains(QStringLiteral("damaged")));
        // Taking the path also clears it, so the second call has nothing left to report.
        EXPECT_EQ(store.takeMovedAsidePath(), aside.fileName());
        EXPECT_EQ(store.takeMovedAsidePath(), std::nullopt);  // told once
    }
}

// Only a start that finds the file damaged reports a copy: not a sound file, not a missing one,
// and not the next start after the damage, whether or not the empty store was written meanwhile.
TEST_F(JsonFileDefaultsStoreTest, OnlyTheStartThatFindsTheDamageReportsTheCopy)
{
    struct Case {
        const char *name;
        bool writeAfterDamage;
    };
    for (const Case &c : {Case{"nothing written after the damage", false}, Case{"written after the damage", true}}) {
        SCOPED_TRACE(c.name);
        for (const QString &f : asideFiles())
            QFile::remove(m_dir.filePath(QStringLiteral("cfg/") + f));
        QFile::remove(path());
        EXPECT_EQ(JsonFileDefaultsStore(path()).takeMovedAsidePath(), std::nullopt);  // missing
        {
            // Leaving this block saves the value, which gives the next start a sound file to load.
            JsonFileDefaultsStore store(path());
            store.setBool(QStringLiteral("k"), true);
        }
        EXPECT_EQ(JsonFileDefaultsStore(path()).takeMovedAsidePath(), std::nullopt);  // sound

        writeFile("{ damaged");
        {
            JsonFileDefaultsStore store(path());
            EXPECT_NE(store.takeMovedAsidePath(), std::nullopt);
            if (c.writeAfterDamage)
                store.setBool(QStringLiteral("k"), false);
        }
        JsonFileDefaultsStore next(path());
        EXPECT_EQ(next.takeMovedAsidePath(), std::nullopt);
        // contains() asks for presence, not for the value: the false written after the damage
        // counts as present. In the other row the earlier true must not come back, since the
        // damaged file had replaced it.
        EXPECT_EQ(next.contains(QStringLiteral("k")), c.writeAfterDamage);
    }
}

TEST_F(JsonFileDefaultsStoreTest, UnwritableFolderKeepsValuesInMemoryAndSaysSo)
{
    // A plain file in the folder's place makes creating the folder fail for root too, which
    // removing write permission would not.
    QFile blocker(m_dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();

    JsonFileDefaultsStore store(m_dir.filePath(QStringLiteral("blocked/defaults.json")));
    store.setBool(QStringLiteral("k"), true);
    // Drops whatever was printed before, so the first line checked below comes from flush().
    m_printed.clear();
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.boolValue(QStringLiteral("k")));
    ASSERT_FALSE(m_printed.isEmpty());
    EXPECT_TRUE(m_printed.first().contains(QStringLiteral("could not write")));
}

// The file may hold the model hub's token: only its user reads it, whether it is new or was
// written wider open by an older version.
TEST_F(JsonFileDefaultsStoreTest, FileIsReadableByItsUserAlone)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // QFile::permissions also reports what the current user may do, in separate bits; the mask
    // drops those, or the comparison with ownerOnly would fail.
    const auto permissions = [this] {
        return QFile::permissions(path())
               & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                  | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                  | QFileDevice::ExeOther);
    };
    {
        JsonFileDefaultsStore store(path());
        store.setObject(QStringLiteral("hub_access_token"), QStringLiteral("secret"));
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(permissions(), ownerOnly);

    // Opens the existing file to group and others. The new value set afterwards gives flush()
    // something to write, and that write must narrow the permissions again.
    ASSERT_TRUE(QFile::setPermissions(path(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    JsonFileDefaultsStore reopened(path());
    reopened.setObject(QStringLiteral("other"), true);
    ASSERT_TRUE(reopened.flush());
    EXPECT_EQ(permissions(), ownerOnly);
}
