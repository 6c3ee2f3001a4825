// The daily usage counters over the in-memory defaults and a virtual clock.
#include "core/fake/fakescheduler.h"
#include "dashboard/usagemetricsstore.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "settings/usagecountssync.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace parlendo {
namespace {

// Drives the daily counter store through its public calls and checks each result where it shows:
// the raw dictionary in the defaults, the copy handed to the sync, and the per-day map read back.
// Time moves only when a test advances the virtual clock, so midnight can be crossed at will. The
// recording sync keeps each pushed dictionary in order, letting a test check both how often the
// store pushed and what it sent last.
struct RecordingSync final : UsageCountsSync {
    QList<QMap<QString, qint64>> pushes;
    void push(const QMap<QString, qint64> &counts) override { pushes.append(counts); }
};

// The store is built from references to the other three members, so it has to stay declared last:
// it is then constructed after them and destroyed before them.
class UsageMetricsStoreTest : public testing::Test {
protected:
    // Moves the virtual clock to the given local time (never backwards).
    void advanceTo(const QDateTime &local)
    {
        // A target in the past gives a negative difference; the assertion then leaves this helper
        // before the clock moves.
        const qint64 ms = m_clock.wallNow().msecsTo(local);
        ASSERT_GE(ms, 0);
        m_clock.advance(std::chrono::milliseconds(ms));
    }
    QDate today() const { return m_clock.wallNow().date(); }
    // The offset counts from the clock's current day, so the same offset names another day once
    // the clock has passed midnight.
    QString key(int dayOffset) const { return UsageMetricsStore::dayKey(today().addDays(dayOffset)); }
    QVariant stored() const { return m_defaults.object(QStringLiteral("usage_metrics_daily_counts")); }

    FakeDefaultsStore m_defaults;
    RecordingSync m_sync;
    FakeScheduler m_clock;
    UsageMetricsStore m_store{m_defaults, m_sync, m_clock};
};

TEST_F(UsageMetricsStoreTest, IncrementCountsTheLocalDayOfEachText)
{
    struct Case {
        const char *name;
        QList<int> minutesAfter2358;  // one increment at each
        QVariantMap expected;         // by day offset from the first increment's day
    };
    // Tomorrow, so that 23:58 on the first case's day is ahead of the clock whatever time it
    // starts at.
    const QDate day = m_clock.wallNow().date().addDays(1);
    const QString d0 = UsageMetricsStore::dayKey(day), d1 = UsageMetricsStore::dayKey(day.addDays(1));
    const Case cases[] = {
        {"first", {0}, {{d0, 1}}},
        {"twice a day", {0, 1}, {{d0, 2}}},
        {"after midnight", {0, 3}, {{d0, 1}, {d1, 1}}},
    };
    int dayShift = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the counts of the case before would still be in the dictionary and in the
        // comparison below.
        m_defaults.removeObject(QStringLiteral("usage_metrics_daily_counts"));
        m_sync.pushes.clear();
        // Each case on its own days, two days after the last one's.
        const QDateTime start(day.addDays(dayShift), QTime(23, 58));
        for (int minutes : c.minutesAfter2358) {
            advanceTo(start.addSecs(60 * minutes));
            m_store.incrementToday();
        }
        // The table is written for the unshifted days, so its keys are parsed back and moved
        // along. In the third case dayShift is 6: increments at 23:58 and 00:01 land on day + 6
        // and day + 7.
        QVariantMap expected;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            const QDate date = QDate::fromString(it.key(), u"yyyy-MM-dd").addDays(dayShift);
            expected.insert(UsageMetricsStore::dayKey(date), it.value());
        }
        EXPECT_EQ(stored(), QVariant(expected));
        // One push per increment; stopping here on a mismatch also keeps last() off an empty list.
        ASSERT_EQ(m_sync.pushes.size(), c.minutesAfter2358.size());
        QMap<QString, qint64> expectedPush;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            expectedPush.insert(it.key(), it.value().toLongLong());
        // A push carries the whole dictionary, not just the day that changed: after midnight it
        // holds both days.
        EXPECT_EQ(m_sync.pushes.last(), expectedPush);
        dayShift += 3;
    }
}

TEST_F(UsageMetricsStoreTest, DailyCountsCoverTheLastDaysOnly)
{
    m_defaults.setObject(QStringLiteral("usage_metrics_daily_counts"), QVariantMap{{key(-1), 4}, {key(-400), 9}});
    m_store.incrementToday();

    EXPECT_TRUE(m_store.dailyCounts(0).isEmpty());
    const QMap<QDate, qint64> year = m_store.dailyCounts(365);
    // Days without a count are present as zero, so 365 days give 365 entries, from 364 days ago up
    // to today.
    ASSERT_EQ(year.size(), 365);
    EXPECT_EQ(year.firstKey(), today().addDays(-364));
    EXPECT_EQ(year.lastKey(), today());
    EXPECT_EQ(year.value(today()), 1);
    EXPECT_EQ(year.value(today().addDays(-1)), 4);
    qint64 sum = 0;
    for (qint64 count : year)
        sum += count;
    EXPECT_EQ(sum, 5);  // the day 400 days ago is kept but not reported
    EXPECT_EQ(stored().toMap().value(key(-400)), 9);
}

TEST_F(UsageMetricsStoreTest, OneBadValueKeepsEveryOtherDay)
{
    struct Case {
        const char *name;
        QVariant stored;
        // Unusable values stay in the defaults exactly as they were, while the push leaves them
        // out.
        QVariantMap expectedAfter;             // without today's entry
        QMap<QString, qint64> expectedPushed;  // without today's entry
        // Filled only when the value under the key is no dictionary at all; an invalid QVariant
        // means nothing was set aside.
        QVariant keptAside;
    };
    const QString a = key(-3), b = key(-2);
    const Case cases[] = {
        {"a text beside an integer", QVariantMap{{a, 3}, {b, "x"}}, {{a, 3}, {b, "x"}}, {{a, 3}}, {}},
        {"a fraction and a nested list",
         QVariantMap{{a, 1.5}, {b, QVariantList{1}}},
         {{a, 1.5}, {b, QVariantList{1}}},
         {},
         {}},
        {"a text under the key", QStringLiteral("garbage"), {}, {}, QStringLiteral("garbage")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults.setObject(QStringLiteral("usage_metrics_daily_counts"), c.stored);
        m_defaults.removeObject(QStringLiteral("usage_metrics_daily_counts.unreadable"));
        m_sync.pushes.clear();

        // Read before any increment, so the bad value is met by the reading path first. A fraction
        // is not rounded: 1.5 reads as 0, just like a missing day.
        const QMap<QDate, qint64> before = m_store.dailyCounts(7);
        EXPECT_EQ(before.value(today().addDays(-3)), c.expectedPushed.value(a));

        m_store.incrementToday();
        QVariantMap expected = c.expectedAfter;
        expected.insert(key(0), 1);
        EXPECT_EQ(stored().toMap(), expected);
        QMap<QString, qint64> pushed = c.expectedPushed;
        pushed.insert(key(0), 1);
        ASSERT_EQ(m_sync.pushes.size(), 1);
        EXPECT_EQ(m_sync.pushes.first(), pushed);
        EXPECT_EQ(m_defaults.object(QStringLiteral("usage_metrics_daily_counts.unreadable")), c.keptAside);
    }
}

TEST_F(UsageMetricsStoreTest, DayKeyStaysAsciiGregorianWhateverTheLocale)
{
    const QLocale previous;
    // This locale writes Arabic-Indic digits, which would show up in any key formatted through the
    // default locale.
    QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));
    const QString dayKey = UsageMetricsStore::dayKey(QDate(2024, 3, 5));
    m_store.incrementToday();
    const QStringList keys = stored().toMap().keys();
    // Put back before the assertions, since a failing ASSERT returns at once and would leave the
    // locale changed for later tests.
    QLocale::setDefault(previous);

    EXPECT_EQ(dayKey, QStringLiteral("2024-03-05"));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first(), today().toString(u"yyyy-MM-dd"));
    for (QChar ch : keys.first())
        EXPECT_LT(ch.unicode(), 0x80);
}

TEST_F(UsageMetricsStoreTest, CountAtTheLargestValueStaysThere)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    m_defaults.setObject(QStringLiteral("usage_metrics_daily_counts"), QVariantMap{{key(0), max}});
    // One more would overflow a signed 64-bit integer, so the count has to stop at the maximum
    // instead of wrapping.
    m_store.incrementToday();
    EXPECT_EQ(stored().toMap().value(key(0)).toLongLong(), max);
}

TEST_F(UsageMetricsStoreTest, ResetStoresAnEmptyDictionaryAndPushesNothing)
{
    m_store.incrementToday();
    m_sync.pushes.clear();
    // Attached after the increment, so only the signal from reset() is counted.
    QSignalSpy changed(&m_store, &UsageMetricsStore::countsChanged);

    m_store.reset();
    // An empty map is not the same as an invalid QVariant: the key has to remain, holding a
    // dictionary without entries.
    EXPECT_EQ(stored(), QVariant(QVariantMap()));
    EXPECT_TRUE(m_sync.pushes.isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_store.dailyCounts(1).value(today()), 0);
}

TEST(UsageMetricsTotals, CountUserPerceivedCharacters)
{
    const QList<HistoryEntry> entries{
        HistoryEntry::make(QStringLiteral("e\u0301t\u00e9"), {}),  // three: é (decomposed), t, é
        HistoryEntry::make(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), {}),  // one family
        HistoryEntry::make(QStringLiteral("你好"), {}),
    };
    // 3 + 1 + 2 graphemes. Counting UTF-16 units would give 4 + 8 + 2 = 14, because the combining
    // accent, the surrogate pairs and the joiners each add units.
    EXPECT_EQ(UsageMetricsStore::totalCharacters(entries), 6);
    EXPECT_EQ(UsageMetricsStore::totalCharacters({}), 0);
}

}  // namespace
}  // namespace parlendo
