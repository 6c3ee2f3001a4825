// The history list, the page's searched and grouped view and the dashboard's recent rows over a
// real SQLite store of a few thousand generated entries: every insertion, import, deletion and
// clear is followed row by row, and what they list is what the listing rules give when worked out
// afresh from the store.
#include "core/fake/fakescheduler.h"
#include "dashboard/historyfiltermodel.h"
#include "dashboard/historylistmodel.h"
#include "dashboard/recenthistorymodel.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "settings/historystore.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace parlendo {
namespace {

using Tester = QAbstractItemModelTester;

// Texts that try the matching rules: letter case, composed and decomposed accents, CJK, emoji.
const QString kWords[] = {
    QStringLiteral("Fox"),        QStringLiteral("fox"),       QStringLiteral("caf\u00e9"),
    QStringLiteral("cafe\u0301"), QStringLiteral("cafe"),      QStringLiteral("\u4f60\u597d"),
    QStringLiteral("\U0001F389"), QStringLiteral("CAF\u00c9"), QStringLiteral("stra\u00dfe"),
    QStringLiteral("lazy dog"),
};

// The filter and the recent rows both sit on the one list that follows the store, so a single
// write to the store exercises all three.
class HistoryModelsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_store.isAvailable());
        // Two days ahead (a clock set wrong), today, yesterday and six weeks back; times unique.
        QList<HistoryEntry> entries;
        for (int i = 0; i < 3000; ++i)
            entries.append(generated(i));
        // The models were built over an empty store before this runs, so the 3000 entries reach
        // them as an insertion to follow, not as an initial load.
        ASSERT_TRUE(m_store.insertAll(entries).ok());
    }

    HistoryEntry generated(int i)
    {
        // One entry every 1297 seconds going back, measured from the clock as it stands at the
        // call: i = 0 lies 17 seconds short of two days ahead, i = 133 is 282 seconds ahead, i =
        // 134 is 1015 seconds past and i = 2999 about 43 days back.
        const QDateTime when = m_clock.wallNow().addSecs(2 * 86400 - qint64(i) * 1297 - 17);
        QString text;
        for (int w = 0; w < 3; ++w)
            text += kWords[m_random.bounded(int(std::size(kWords)))] + QLatin1Char(' ');
        // The number tells the texts apart, since words repeat, and gives the search for 2999
        // something to find.
        return HistoryEntry::make(text + QString::number(i), when);
    }

    // The listing rules worked out afresh from the store: the matching entries, today's first,
    // yesterday's next, then every other day newest first, newest first within a day.
    QStringList expectedTexts(const QString &search) const
    {
        const QDate today = m_clock.wallNow().toLocalTime().date();
        struct Listed {
            int rank;
            QDateTime time;
            QString text;
        };
        QList<Listed> listed;
        const QList<HistoryEntry> entries = m_store.entries().value();
        for (const HistoryEntry &e : entries) {
            const QDate day = e.timestamp.toLocalTime().date();
            // A day still to come ranks 2 like the older days, so tomorrow's entries are listed
            // after yesterday's but, being later in time, ahead of last week's. Matching goes
            // through the filter's own function, so the comparison covers order and completeness,
            // not the matching rule.
            if (HistoryFilterModel::matches(e.text, search))
                listed.append({day == today ? 0 : day == today.addDays(-1) ? 1 : 2, e.timestamp, e.text});
        }
        std::stable_sort(listed.begin(), listed.end(), [](const Listed &a, const Listed &b) {
            return a.rank != b.rank ? a.rank < b.rank : a.time > b.time;
        });
        QStringList texts;
        for (const Listed &l : listed)
            texts.append(l.text);
        return texts;
    }

    QStringList listedTexts() const
    {
        QStringList texts;
        for (int row = 0; row < m_filter.rowCount(); ++row)
            texts.append(m_filter.index(row).data(HistoryListModel::TextRole).toString());
        return texts;
    }

    // The listed rows, every day's section count and the recent rows, against the store.
    void expectInLineWithTheStore(const QString &search)
    {
        ASSERT_EQ(listedTexts().join(u'\n').toStdString(), expectedTexts(search).join(u'\n').toStdString());
        QHash<QString, int> days;
        for (int row = 0; row < m_filter.rowCount(); ++row)
            ++days[m_filter.index(row).data(HistoryListModel::DayRole).toString()];
        for (auto day = days.cbegin(); day != days.cend(); ++day)
            EXPECT_EQ(m_filter.sectionCount(day.key()), day.value()) << day.key().toStdString();
        EXPECT_EQ(m_filter.sectionCount(m_clock.wallNow().date().addDays(-400).toString(u"yyyy-MM-dd")), 0);

        // The recent rows take no notice of the search or the day ranks: they are the first kLimit
        // entries in the store's order, fewer when the store holds fewer and none after a clear.
        const QList<HistoryEntry> newest = m_store.entries().value();
        EXPECT_EQ(m_list.count(), newest.size());
        ASSERT_EQ(m_recent.rowCount(), std::min<int>(RecentHistoryModel::kLimit, int(newest.size())));
        for (int row = 0; row < m_recent.rowCount(); ++row)
            EXPECT_EQ(m_recent.index(row).data(HistoryListModel::TextRole).toString(), newest.at(row).text);
    }

    // Now, a second after the last time asked: no two entries share a time.
    QDateTime later()
    {
        m_clock.advance(std::chrono::seconds(1));
        return m_clock.wallNow();
    }

    void search(const QString &text)
    {
        // The spy must exist before the text is set, or an early signal would be missed. An
        // unchanged text may leave nothing running, and wait() would then time out, since it
        // counts only signals emitted while it waits.
        QSignalSpy finished(&m_filter, &HistoryFilterModel::searchFinished);
        m_filter.setSearchText(text);
        if (m_filter.isSearching()) {
            ASSERT_TRUE(finished.wait());
        }
    }

    // Declaration order matters: the models are built from the store and clock declared above
    // them, and the testers, declared last, are destroyed before the models they watch.
    QTemporaryDir m_dir;
    HistoryStore m_store{m_dir.filePath(QStringLiteral("history.sqlite"))};
    FakeClipboard m_clipboard;
    FakeScheduler m_clock;
    // Fixed seed, so that every run generates the same texts.
    QRandomGenerator m_random{7};
    HistoryListModel m_list{m_store, m_clipboard, m_clock};
    HistoryFilterModel m_filter{m_list, m_clock};
    RecentHistoryModel m_recent{m_list};
    Tester m_listTester{&m_list, Tester::FailureReportingMode::Fatal};
    Tester m_filterTester{&m_filter, Tester::FailureReportingMode::Fatal};
    Tester m_recentTester{&m_recent, Tester::FailureReportingMode::Fatal};
};

TEST_F(HistoryModelsTest, SearchListsWhatTheRulesFindOnALargeStore)
{
    // The searches end on the empty one so that the filter is back to listing every entry for the
    // comparison with a fresh filter below.
    for (const QString &search :
         {QString(), QStringLiteral("fox"), QStringLiteral("FOX"), QStringLiteral("\u00e9"), QStringLiteral("e\u0301"),
          QStringLiteral("cafe "), QStringLiteral("\u4f60"), QStringLiteral("\U0001F389"), QStringLiteral("STRASSE"),
          QStringLiteral("2999"), QStringLiteral("nowhere"), QString()}) {
        SCOPED_TRACE(search.toStdString());
        this->search(search);
        expectInLineWithTheStore(search);
    }
    // A list loaded from the store at once lists the same.
    HistoryListModel loaded{m_store, m_clipboard, m_clock};
    HistoryFilterModel listed{loaded, m_clock};
    ASSERT_EQ(listed.rowCount(), m_filter.rowCount());
    for (int row = 0; row < listed.rowCount(); ++row)
        ASSERT_EQ(listed.index(row).data(HistoryListModel::IdRole), m_filter.index(row).data(HistoryListModel::IdRole));
}

TEST_F(HistoryModelsTest, EveryChangeIsFollowedRowByRowWithExactSections)
{
    QSignalSpy listResets(&m_list, &QAbstractItemModel::modelReset);
    QSignalSpy filterResets(&m_filter, &QAbstractItemModel::modelReset);
    QSignalSpy recentResets(&m_recent, &QAbstractItemModel::modelReset);
    const QList<HistoryEntry> stored = m_store.entries().value();
    struct Step {
        const char *name;
        std::function<void()> change;
    };
    // Order matters: the deletions pick entries from stored, so they come before the clear, and
    // the insertion after it covers the step from no rows to the first.
    const Step steps[] = {
        {"a new dictation now", [&] { ASSERT_TRUE(m_store.insert(HistoryEntry::make("fox now", later())).ok()); }},
        {"an import spread over the weeks",
         [&] {
             QList<HistoryEntry> imported;
             for (int i = 0; i < 200; ++i)
                 imported.append(generated(3000 + i * 13));
             ASSERT_TRUE(m_store.insertAll(imported).ok());
         }},
        {"deleting one in the middle", [&] { m_list.deleteEntry(stored.at(stored.size() / 20).id.toString()); }},
        {"deleting a day's only entry of the future", [&] { m_list.deleteEntry(stored.first().id.toString()); }},
        {"deleting the oldest", [&] { m_list.deleteEntry(stored.last().id.toString()); }},
        {"clearing everything", [&] { ASSERT_TRUE(m_store.removeAll().ok()); }},
        {"a first entry again", [&] { ASSERT_TRUE(m_store.insert(HistoryEntry::make("Fox again", later())).ok()); }},
    };
    for (const QString &search : {QString(), QStringLiteral("fox")}) {
        this->search(search);
        for (const Step &step : steps) {
            SCOPED_TRACE(std::string(step.name) + " / search " + search.toStdString());
            step.change();
            expectInLineWithTheStore(search);
        }
        // Puts the same entries back, ids included, so the deletions find their targets on the
        // second pass. What the first pass left over does no harm, since the expectation is read
        // from the store.
        ASSERT_TRUE(m_store.insertAll(stored).ok());
        this->search(search);
    }
    // Even the clear and the return of 3000 entries must arrive as row changes, as a reset would
    // make a view lose its place.
    EXPECT_EQ(listResets.count(), 0);
    EXPECT_EQ(recentResets.count(), 0);
    EXPECT_EQ(filterResets.count(), 1);  // the one search's result
}

TEST_F(HistoryModelsTest, TheNewestSearchWinsAndAChangeWhileSearchingIsIncluded)
{
    QSignalSpy finished(&m_filter, &HistoryFilterModel::searchFinished);
    m_filter.setSearchText(QStringLiteral("caf"));
    m_filter.setSearchText(QStringLiteral("lazy"));
    // Both searches and this insertion come before wait() runs the event loop, so the result has
    // to drop caf and take in an entry added after lazy was asked for.
    ASSERT_TRUE(m_store.insert(HistoryEntry::make("a lazy new one", later())).ok());
    ASSERT_TRUE(finished.wait());
    EXPECT_FALSE(m_filter.isSearching());
    expectInLineWithTheStore(QStringLiteral("lazy"));
    EXPECT_TRUE(listedTexts().contains(QStringLiteral("a lazy new one")));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(HistoryModelsTest, ANewDayReordersTheGroups)
{
    // Entries dated tomorrow move from the other days to today's group, and today's move to
    // yesterday's.
    m_clock.advance(std::chrono::hours(24));
    m_filter.refreshToday();
    expectInLineWithTheStore({});
    search(QStringLiteral("fox"));
    m_clock.advance(std::chrono::hours(24));
    QSignalSpy finished(&m_filter, &HistoryFilterModel::searchFinished);
    // With a search text set, the regrouping ends in searchFinished and must be waited for;
    // without one, above, the rows are checked as soon as refreshToday() returns.
    m_filter.refreshToday();
    ASSERT_TRUE(finished.wait());
    expectInLineWithTheStore(QStringLiteral("fox"));
}

}  // namespace
}  // namespace parlendo
