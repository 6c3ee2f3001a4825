// The one-time move of the old defaults-held history into the history store.
#include "app/legacyhistoryimport.h"
#include "appshelltestenv.h"

#include <QTimeZone>

namespace parlendo {
namespace {

// Puts hand-made JSON under the old history key of a fake defaults store, runs
// importLegacyHistory() and checks the entries that arrive, whether the key is still there, and
// what was printed. The rule behind the tests is that the key goes once its records are stored or
// when the array is empty, and stays when the data is unreadable, out of range or could not be
// saved. legacyJson() writes the array: each record gets a fresh id unless one is passed, which
// all then share, and texts go in unescaped, so they must hold no quotes or backslashes.
QByteArray legacyJson(const QList<std::pair<QString, double>> &records, const QString &id = {})
{
    QByteArray json = "[";
    for (const auto &[text, seconds] : records) {
        if (json.size() > 1)
            json += ',';
        const QString recordId = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
        // Passing all three values in one arg() call replaces them in a single pass, so a text
        // holding "%3" stays as it is. Three decimals keep the milliseconds: 200.5 is written as
        // 200.500.
        json += QStringLiteral(R"({"id":"%1","text":"%2","timestamp":%3})")
                    .arg(recordId, text, QString::number(seconds, 'f', 3))
                    .toUtf8();
    }
    return json + "]";
}

class LegacyImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPrintSink([this](const QString &line) { printed << line; });
    }
    // The sink captures this fixture, so it has to be taken away before the fixture is destroyed.
    void TearDown() override { setPrintSink(nullptr); }
    void setLegacy(const QByteArray &json) { defaults.setObject(QLatin1String(kLegacyHistoryKey), json); }
    bool keyPresent() const { return defaults.contains(QLatin1String(kLegacyHistoryKey)); }

    test::TempHistory history;
    FakeDefaultsStore defaults;
    QStringList printed;
};

TEST_F(LegacyImportTest, RecordsMoveIntoAnEmptyStoreAndTheKeyGoes)
{
    setLegacy(legacyJson({{QStringLiteral("one"), 100.0}, {QStringLiteral("two"), 200.5}}));
    importLegacyHistory(defaults, *history.store);
    // texts() answers the oldest first, while entries(), used further down, answers the newest
    // first.
    EXPECT_EQ(history.texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_FALSE(keyPresent());
}

TEST_F(LegacyImportTest, EmptyArrayRemovesTheKeyAndAbsentKeyDoesNothing)
{
    importLegacyHistory(defaults, *history.store);
    // With no key there must be no write at all, not even a removal.
    EXPECT_EQ(defaults.totalWrites(), 0);
    setLegacy("[]");
    importLegacyHistory(defaults, *history.store);
    EXPECT_FALSE(keyPresent());
    EXPECT_TRUE(history.texts().isEmpty());
}

TEST_F(LegacyImportTest, TimestampZeroIsTheFirstMomentOf2001InUtc)
{
    setLegacy(legacyJson({{QStringLiteral("epoch"), 0.0}, {QStringLiteral("later"), 1.25}}));
    importLegacyHistory(defaults, *history.store);
    const QList<HistoryEntry> entries = history.store->entries().value();
    ASSERT_EQ(entries.size(), 2);
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // The newest entry comes first, so the record at zero is the last one and the one 1.25 seconds
    // later, 1250 ms, is the first.
    EXPECT_EQ(entries.last().timestamp.toUTC(), reference);
    EXPECT_EQ(entries.first().timestamp.toMSecsSinceEpoch(), reference.toMSecsSinceEpoch() + 1250);
}

TEST_F(LegacyImportTest, RecordsSharingAnIdBecomeTwoEntries)
{
    setLegacy(legacyJson({{QStringLiteral("a"), 1.0}, {QStringLiteral("b"), 2.0}},
                         QStringLiteral("6f2c1c9e-3f0a-4a57-9f53-1b8a2a3c4d5e")));
    importLegacyHistory(defaults, *history.store);
    const QList<HistoryEntry> entries = history.store->entries().value();
    ASSERT_EQ(entries.size(), 2);
    // Neither record may be lost to the shared id, so at least one has to get another; the test
    // leaves open which.
    EXPECT_NE(entries.at(0).id, entries.at(1).id);
}

TEST_F(LegacyImportTest, OldHistoryKeptWhenTheStoreAlreadyHoldsEntries)
{
    // Stored already: "kept" (the same text at the same millisecond) and one new dictation.
    const QDateTime base(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // The legacy time 5.0 is the same moment as 5000 ms after the start of 2001. The ids differ,
    // so only text and time can show that the two are one dictation.
    ASSERT_TRUE(history.store->insert(HistoryEntry::make(QStringLiteral("kept"), base.addMSecs(5000))));
    ASSERT_TRUE(history.store->insert(HistoryEntry::make(QStringLiteral("new"), QDateTime::currentDateTime())));
    setLegacy(legacyJson({{QStringLiteral("kept"), 5.0}, {QStringLiteral("old"), 6.0}}));
    importLegacyHistory(defaults, *history.store);
    EXPECT_EQ(history.texts(), (QStringList{QStringLiteral("kept"), QStringLiteral("old"), QStringLiteral("new")}));
    EXPECT_FALSE(keyPresent());

    // A rerun, as after a crash between the write and the key's removal, adds nothing.
    setLegacy(legacyJson({{QStringLiteral("kept"), 5.0}, {QStringLiteral("old"), 6.0}}));
    // legacyJson() made new ids for this second round, so recognising the records can't depend on
    // their ids.
    importLegacyHistory(defaults, *history.store);
    EXPECT_EQ(history.texts().size(), 3);
}

TEST_F(LegacyImportTest, KeyRemovedOnlyAfterTheImportIsSaved)
{
    setLegacy(legacyJson({{QStringLiteral("one"), 1.0}, {QStringLiteral("two"), 2.0}}));
    history.setWritesFail(true);
    importLegacyHistory(defaults, *history.store);
    // The failed save must leave the only copy of the old history in place.
    EXPECT_TRUE(keyPresent());
    EXPECT_TRUE(history.texts().isEmpty());
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("[ParlendoAi][History] old history not imported, kept for later: "));
    }));

    // The key is not set again here: the second import reads what the first one left behind.
    history.setWritesFail(false);
    importLegacyHistory(defaults, *history.store);
    EXPECT_EQ(history.texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_FALSE(keyPresent());
}

TEST_F(LegacyImportTest, MalformedDataIsLoggedOnceAndKept)
{
    // In order: no JSON at all, an object where an array belongs, a missing id, a number as text,
    // and a string as timestamp.
    const QByteArray malformed[] = {
        "not json",
        R"({"id":"x"})",
        R"([{"text":"no id","timestamp":1}])",
        R"([{"id":"6f2c1c9e-3f0a-4a57-9f53-1b8a2a3c4d5e","text":3,"timestamp":1}])",
        R"([{"id":"6f2c1c9e-3f0a-4a57-9f53-1b8a2a3c4d5e","text":"t","timestamp":"1"}])",
    };
    for (const QByteArray &json : malformed) {
        SCOPED_TRACE(json.toStdString());
        // Cleared for each case, so that the count of one below is this case's own line.
        printed.clear();
        setLegacy(json);
        importLegacyHistory(defaults, *history.store);
        EXPECT_TRUE(keyPresent());
        EXPECT_TRUE(history.texts().isEmpty());
        ASSERT_EQ(printed.size(), 1);
        EXPECT_TRUE(printed.first().startsWith(QStringLiteral("[ParlendoAi][History] old history unreadable")));
    }
}

TEST_F(LegacyImportTest, TimesOutsideTheYearsOneTo9999AreRefused)
{
    struct Case {
        const char *timestamp;
        std::optional<QDateTime> imported;  // none: refused, the old value kept
    };
    // Seconds count from the start of 2001. Year 1 begins 2000 years before, five cycles of 146097
    // days, which is 730485 * 86400 = 63113904000 seconds; the year 10000 begins 2921574 days
    // after, which is 252423993600. At each edge the last value accepted and the first refused lie
    // one millisecond apart. The huge values don't fit into 64-bit milliseconds: 1e16 seconds are
    // 1e19 ms, and the limit is about 9.2e18.
    const Case cases[] = {
        {"1e16", std::nullopt},
        {"-1e16", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"252423993600", std::nullopt},  // the first moment of the year 10000
        {"-63113904000.001", std::nullopt},
        {"252423993599.999", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc())},
        {"-63113904000", QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timestamp);
        // Emptied for each case, so that an entry from an earlier one can't be taken for this
        // one's.
        ASSERT_TRUE(history.store->removeAll());
        printed.clear();
        // The number is spliced in as text, so that the parser meets forms such as 1e300 just as
        // written; legacyJson() would reformat them.
        setLegacy(QByteArray(R"([{"id":"6f2c1c9e-3f0a-4a57-9f53-1b8a2a3c4d5e","text":"t","timestamp":)")
                  + c.timestamp + "}]");
        importLegacyHistory(defaults, *history.store);
        const QList<HistoryEntry> entries = history.store->entries().value();
        if (!c.imported) {
            EXPECT_TRUE(keyPresent());
            EXPECT_TRUE(entries.isEmpty());
            ASSERT_EQ(printed.size(), 1);
            EXPECT_TRUE(printed.first().contains(QStringLiteral("\"timestamp\" is out of range")));
            continue;
        }
        EXPECT_FALSE(keyPresent());
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().timestamp.toUTC(), *c.imported);
    }
}

TEST_F(LegacyImportTest, StoreBatchWritesEverythingOrNothing)
{
    // The entry with the invalid time comes second, so a store writing one by one would have left
    // "a" behind.
    const QList<HistoryEntry> batch{HistoryEntry::make(QStringLiteral("a"), QDateTime::currentDateTime()),
                                    HistoryEntry{QUuid::createUuid(), QStringLiteral("bad"), QDateTime()}};
    EXPECT_FALSE(history.store->insertAll(batch));
    EXPECT_TRUE(history.texts().isEmpty());
    // The first entry goes in by itself, so it was the other one that got the batch refused.
    EXPECT_TRUE(history.store->insertAll({batch.first()}));
    EXPECT_EQ(history.texts(), QStringList{QStringLiteral("a")});
}

}  // namespace
}  // namespace parlendo
