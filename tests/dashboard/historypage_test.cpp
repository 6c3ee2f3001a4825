// The history page's models over a real SQLite store in a temporary folder, each watched by
// QAbstractItemModelTester, and the export written to real files.
#include "core/fake/fakescheduler.h"
#include "dashboard/fake/fakesavefilechooser.h"
#include "dashboard/historyexport.h"
#include "dashboard/historyfiltermodel.h"
#include "dashboard/historylistmodel.h"
#include "dashboard/historyview.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;
using Tester = QAbstractItemModelTester;

// Tests write to the store and read back through the view's filter model, so they cover the whole
// way from SQLite to the listed rows. Day arithmetic and the copied mark run on the virtual clock,
// which moves only when a test advances it. Members are built from top to bottom, because the
// later ones take references to the earlier ones, and destroyed the other way round.
class HistoryPageTest : public testing::Test {
protected:
    // The members are already built at this point. A fatal failure in SetUp keeps the test body
    // from running, so no test goes on without a usable store.
    void SetUp() override { ASSERT_TRUE(m_store.isAvailable()); }

    // Local time on the virtual clock's day, shifted by whole days.
    QDateTime at(int dayOffset, int hour, int minute, int second = 0) const
    {
        return QDateTime(m_clock.wallNow().date().addDays(dayOffset), QTime(hour, minute, second));
    }
    // Inserts past the models, which have to learn of the row from the store. The id comes back
    // without braces, the form that copyEntry and deleteEntry take and copiedId returns.
    QString add(const QString &text, const QDateTime &when)
    {
        const HistoryEntry entry = HistoryEntry::make(text, when);
        EXPECT_TRUE(m_store.insert(entry).ok());
        return entry.id.toString(QUuid::WithoutBraces);
    }
    // Reads through the filter, not m_list, so the values come in the order shown and without the
    // rows a search hides.
    QStringList listed(int role = HistoryListModel::TextRole)
    {
        QStringList values;
        for (int row = 0; row < m_view.entries()->rowCount(); ++row)
            values.append(m_view.entries()->index(row, 0).data(role).toString());
        return values;
    }
    // Sets the search and waits for its rows.
    void search(const QString &text)
    {
        QSignalSpy finished(m_view.entries(), &HistoryFilterModel::searchFinished);
        m_view.entries()->setSearchText(text);
        // wait() counts only signals that arrive after it is called. For a search that is already
        // finished it would run into its timeout and fail, so it is skipped then. A failed ASSERT
        // leaves only this helper; the calling test carries on.
        if (m_view.entries()->isSearching()) {
            ASSERT_TRUE(finished.wait());
        }
    }
    // Builds the key that DayRole yields and that sectionTitle and sectionCount take.
    QString day(int dayOffset) const { return m_clock.wallNow().date().addDays(dayOffset).toString(u"yyyy-MM-dd"); }

    // Declared first so that it is destroyed last: the store keeps its file in this folder and has
    // to be gone before the folder is removed.
    QTemporaryDir m_dir;
    HistoryStore m_store{m_dir.filePath(QStringLiteral("history.sqlite"))};
    FakeClipboard m_clipboard;
    FakeScheduler m_clock;
    FakeDefaultsStore m_defaults;
    FakeLoginItem m_loginItem;
    NoRecordingIndicators m_indicators;
    NoUsageCountsSync m_sync;
    ASRSettings m_settings{m_defaults, m_loginItem, m_indicators, m_sync};
    FakeSaveFileChooser m_chooser;
    HistoryListModel m_list{m_store, m_clipboard, m_clock};
    HistoryView m_view{m_store, m_list, m_settings, m_chooser, m_clock};
    // In Fatal mode a breach of the model contract ends the whole test program at once, so it
    // shows up as an abort and not as a failed expectation.
    Tester m_listTester{&m_list, Tester::FailureReportingMode::Fatal};
    Tester m_filterTester{m_view.entries(), Tester::FailureReportingMode::Fatal};
};

// The hours fall from 9 to 5 in the order of insertion, so the newest-first listing equals that
// order and the expected lists can be read straight off the calls.
TEST_F(HistoryPageTest, SearchIgnoresCaseButNotAccentsAndMatchesCanonicalForms)
{
    add(QStringLiteral("Hello World"), at(0, 9, 0));
    add(QStringLiteral("caf\u00e9 au lait"), at(0, 8, 0));  // é as one code point
    add(QStringLiteral("cafe\u0301 noir"), at(0, 7, 0));    // é as e + combining accent
    add(QStringLiteral("cafe latte"), at(0, 6, 0));
    add(QStringLiteral("nospace"), at(0, 5, 0));
    struct Case {
        const char *name;
        QString search;
        QStringList expected;
    };
    // The same visible é in two encodings. Results are compared with the stored text, so each row
    // must keep the form it was added in even when the search used the other one.
    const QString nfc = QStringLiteral("caf\u00e9 au lait"), nfd = QStringLiteral("cafe\u0301 noir");
    // The "cafe" case is the subtle one: the decomposed text starts with the very code points c,
    // a, f, e, followed by U+0301. A plain comparison of code points would list it too, whereas
    // here the accent belongs to the letter and only "cafe latte" matches.
    const Case cases[] = {
        {"empty lists all", {}, {"Hello World", nfc, nfd, "cafe latte", "nospace"}},
        {"lower case finds capitals", QStringLiteral("hello"), {"Hello World"}},
        {"composed é finds both forms", QStringLiteral("\u00e9"), {nfc, nfd}},
        {"decomposed é finds both forms", QStringLiteral("e\u0301"), {nfc, nfd}},
        {"e never matches é", QStringLiteral("cafe"), {"cafe latte"}},
        {"capital É finds é", QStringLiteral("CAF\u00c9"), {nfc, nfd}},
        {"one blank lists texts with a blank", QStringLiteral(" "), {"Hello World", nfc, nfd, "cafe latte"}},
        {"nothing matches", QStringLiteral("zzz"), {}},
    };
    // The searches follow one another on the same rows, so each case also shows that the filter
    // brings back rows the previous one hid. The last case leaves no row listed, which gives the
    // hasEntries check after the loop its point.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        search(c.search);
        EXPECT_EQ(listed(), c.expected);
        EXPECT_EQ(m_view.entries()->count(), c.expected.size());
    }
    EXPECT_TRUE(m_view.hasEntries());  // the header items depend on the store, not the search
}

// Entries are added out of order on purpose, so the listing cannot simply follow insertion.
TEST_F(HistoryPageTest, EntriesAYearApartGetSectionsOfTheirOwn)
{
    add(QStringLiteral("just before midnight"), at(-1, 23, 59, 59));
    add(QStringLiteral("midnight"), at(0, 0, 0));
    add(QStringLiteral("from the future"), at(2, 10, 0));
    add(QStringLiteral("three days ago"), at(-3, 12, 0));
    // Same month and day as today, so only the year in the key keeps this entry out of today's
    // section.
    const QDateTime yearAgo = at(0, 12, 0).addYears(-1);
    add(QStringLiteral("a year ago"), yearAgo);
    add(QStringLiteral("today later"), at(0, 7, 0));

    // Today and yesterday lead, and the other days follow newest first. That is why the entry
    // dated two days ahead comes third among the days and not at the top, as sorting by time alone
    // would have it.
    EXPECT_EQ(listed(), (QStringList{"today later", "midnight", "just before midnight", "from the future",
                                     "three days ago", "a year ago"}));
    const QString yearAgoDay = yearAgo.date().toString(u"yyyy-MM-dd");
    EXPECT_EQ(listed(HistoryListModel::DayRole), (QStringList{day(0), day(0), day(-1), day(2), day(-3), yearAgoDay}));

    HistoryFilterModel &entries = *m_view.entries();
    EXPECT_EQ(entries.sectionTitle(day(0), QStringLiteral("en")), QStringLiteral("Today"));
    EXPECT_EQ(entries.sectionTitle(day(-1), QStringLiteral("zh-Hans")), QStringLiteral("昨天"));
    EXPECT_EQ(entries.sectionTitle(yearAgoDay, QStringLiteral("en")),
              QLocale(QStringLiteral("en")).toString(yearAgo.date(), u"MMM d, yyyy"));
    // "midnight" at 00:00:00 and "today later" count for today, while the entry one second before
    // midnight belongs to yesterday.
    EXPECT_EQ(entries.sectionCount(day(0)), 2);
    EXPECT_EQ(entries.sectionCount(yearAgoDay), 1);
}

TEST(HistoryDayTitles, FollowTheInterfaceLocaleAndAddOtherYears)
{
    struct Case {
        AppSupportedLocale locale;
        QString thisYear;
        QString otherYear;
    };
    // A fixed date, passed in, keeps the result independent of the day the test runs. 5 March is
    // neither today nor yesterday, so the titles are plain dates: 2024 is left out as the current
    // year, 2023 is spelled out.
    const QDate today(2024, 6, 1);
    const Case cases[] = {
        {AppSupportedLocale::en, "Mar 5", "Mar 5, 2023"},    {AppSupportedLocale::zhHans, "3月5日", "2023年3月5日"},
        {AppSupportedLocale::ja, "3月5日", "2023年3月5日"},  {AppSupportedLocale::ko, "3월 5일", "2023년 3월 5일"},
        {AppSupportedLocale::fr, "5 mars", "5 mars 2023"},   {AppSupportedLocale::es, "5 mar", "5 mar 2023"},
        {AppSupportedLocale::de, "5. März", "5. März 2023"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.locale).toStdString());
        EXPECT_EQ(historyDayTitle(QDate(2024, 3, 5), today, c.locale), c.thisYear);
        EXPECT_EQ(historyDayTitle(QDate(2023, 3, 5), today, c.locale), c.otherYear);
    }
}

TEST(HistoryRowTimes, ShortTimeFormatGainsSeconds)
{
    const QTime time(18, 4, 9);
    EXPECT_EQ(historyRowTime(time, QLocale(QStringLiteral("de_DE"))), QStringLiteral("18:04:09"));
    // Only the start is compared, because the space before PM differs between versions of the
    // locale data.
    EXPECT_TRUE(historyRowTime(time, QLocale(QStringLiteral("en_US"))).startsWith(QStringLiteral("6:04:09")));
}

// Copying another entry starts a new period, whereas copying the marked entry again does not
// extend the one running.
TEST_F(HistoryPageTest, CopiedMarkLastsOneAndAHalfSecondsPerCopy)
{
    const QString a = add(QStringLiteral("alpha"), at(0, 9, 0));
    const QString b = add(QStringLiteral("beta"), at(0, 8, 0));
    // Each step advances the clock first, then copies, then checks; an empty expected value means
    // that no entry is marked.
    struct Step {
        std::chrono::milliseconds advance;
        QString copy;  // empty: only check
        QString expected;
    };
    struct Case {
        const char *name;
        QList<Step> steps;
    };
    // In the first case B is copied at 1000 ms. At 1500 ms, when A's period would end, B is still
    // marked; it lasts until 2499 ms and is gone at 2500 ms. In the second case the copy at 1000
    // ms changes nothing: A is marked at 1499 ms and gone at 1500 ms.
    const Case cases[] = {
        {"A then B after 1 s keeps B's full time",
         {{0ms, a, a}, {1000ms, b, b}, {500ms, {}, b}, {999ms, {}, b}, {1ms, {}, {}}}},
        {"A twice ends 1.5 s after the first copy", {{0ms, a, a}, {1000ms, a, a}, {499ms, {}, a}, {1ms, {}, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step &step : c.steps) {
            m_clock.advance(step.advance);
            if (!step.copy.isEmpty())
                m_view.copyEntry(step.copy);
            EXPECT_EQ(m_list.copiedId(), step.expected);
        }
        // Longer than one period, so no mark from this case can reach into the next.
        m_clock.advance(2s);
    }
    // The last case copied A; the end of the mark leaves the clipboard as it was.
    EXPECT_EQ(m_clipboard.text(), QStringLiteral("alpha"));
    m_view.copyEntry(b);
    EXPECT_EQ(m_clipboard.text(), QStringLiteral("beta"));
    EXPECT_TRUE(m_view.entries()->index(1, 0).data(HistoryListModel::CopiedRole).toBool());
}

TEST_F(HistoryPageTest, ClearAllWipesTheHistoryOnlyOnceConfirmed)
{
    add(QStringLiteral("one"), at(0, 9, 0));
    add(QStringLiteral("two"), at(0, 8, 0));
    add(QStringLiteral("three"), at(-1, 8, 0));
    // Hides two of the three entries, so the counts below tell whether the question and the wipe
    // cover the whole store or just the listed rows.
    search(QStringLiteral("one"));
    QSignalSpy resets(&m_list, &QAbstractItemModel::modelReset);

    m_view.requestClearAll();
    EXPECT_TRUE(m_view.clearConfirmationShown());
    EXPECT_EQ(m_view.clearConfirmationCount(), 3);
    EXPECT_EQ(m_view.clearConfirmationMessage(QStringLiteral("en")).left(15), QStringLiteral("All 3 entries w"));
    EXPECT_EQ(m_store.count().value(), 3);  // asking deletes nothing

    m_view.cancelClearAll();
    EXPECT_FALSE(m_view.clearConfirmationShown());
    m_view.confirmClearAll();  // without a question pending, nothing happens
    EXPECT_EQ(m_store.count().value(), 3);

    m_view.requestClearAll();
    m_view.confirmClearAll();
    EXPECT_EQ(m_store.count().value(), 0);  // those the search hid as well
    EXPECT_EQ(m_list.count(), 0);
    EXPECT_FALSE(m_view.hasEntries());
    // The rows went by removal, not by a model reset, even though all of them were cleared at
    // once.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(HistoryPageTest, RowsComeAndGoOneByOne)
{
    QSignalSpy resets(&m_list, &QAbstractItemModel::modelReset);
    // Watches the filter model, so each entry has to arrive there as an insertion of its own.
    QSignalSpy inserted(m_view.entries(), &QAbstractItemModel::rowsInserted);
    const QString only = add(QStringLiteral("yesterday's only"), at(-1, 10, 0));
    add(QStringLiteral("today"), at(0, 10, 0));
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(listed(HistoryListModel::DayRole), (QStringList{day(0), day(-1)}));

    m_view.deleteEntry(only);
    EXPECT_EQ(listed(HistoryListModel::DayRole), (QStringList{day(0)}));  // the day's section is gone
    EXPECT_EQ(m_view.entries()->sectionCount(day(-1)), 0);
    EXPECT_EQ(resets.count(), 0);
}

TEST(HistoryExportFile, HoldsEveryRecordNewestFirst)
{
    const HistoryExportSnapshot snapshot{
        {QStringLiteral("world"), QDateTime(QDate(2024, 3, 5), QTime(18, 0, 0))},
        {QStringLiteral("hello"), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))},
    };
    // A blank line separates the records and nothing follows the last one. Single-digit hours are
    // padded, as in 09:07:03.
    EXPECT_EQ(historyExportBytes(snapshot), QByteArray("[2024-03-05 18:00:00] world\n\n[2024-03-05 09:07:03] hello"));

    // A line break inside a text is written as it stands, and the text is encoded as UTF-8,
    // spelled out below as bytes.
    const HistoryExportSnapshot lines{
        {QStringLiteral("two\nlines 你好 🎉"), QDateTime(QDate(2024, 3, 6), QTime(1, 2, 3))},
        {QStringLiteral("next"), QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3))},
    };
    EXPECT_EQ(historyExportBytes(lines),
              QByteArray("[2024-03-06 01:02:03] two\nlines \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x8e\x89\n\n"
                         "[2024-03-05 01:02:03] next"));
    EXPECT_EQ(historyExportBytes({}), QByteArray());
}

TEST_F(HistoryPageTest, ExportWritesTheHistoryAsItStoodAtThePress)
{
    const QString hello = add(QStringLiteral("hello"), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
    add(QStringLiteral("world"), QDateTime(QDate(2024, 3, 5), QTime(18, 0, 0)));
    // Hides "hello", which must still be exported: the file holds the history, not the search
    // result.
    search(QStringLiteral("world"));

    m_view.exportHistory(QStringLiteral("en"));
    ASSERT_TRUE(m_chooser.isOpen());
    EXPECT_EQ(m_chooser.requests.last().proposedName, QStringLiteral("Parlendo_History.txt"));
    EXPECT_EQ(m_chooser.requests.last().nameFilter, QStringLiteral("*.txt"));
    EXPECT_EQ(m_chooser.requests.last().defaultSuffix, QStringLiteral("txt"));
    // Neither this deletion nor the entry added next may show in the file, since the records are
    // taken when the export is requested and not when a path is chosen.
    m_view.deleteEntry(hello);  // while the chooser is open
    add(QStringLiteral("later"), at(0, 9, 0));

    const QString path = m_dir.filePath(QStringLiteral("export.txt"));
    m_chooser.answer(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[2024-03-05 18:00:00] world\n\n[2024-03-05 09:07:03] hello"));
    EXPECT_TRUE(m_view.exportError().isEmpty());
}

TEST_F(HistoryPageTest, AFailedExportSaysItWasNotSaved)
{
    add(QStringLiteral("hello"), at(0, 9, 0));
    // A path under a regular file cannot be written, even by root.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    // Closing flushes the text to disk and lets the same QFile be opened for reading further down.
    file.close();
    QSignalSpy alert(&m_view, &HistoryView::exportErrorChanged);

    m_view.exportHistory(QStringLiteral("en"));
    m_chooser.answer(blocker + QStringLiteral("/export.txt"));
    EXPECT_EQ(alert.count(), 1);
    // Only the fixed beginning is checked, not the reason that follows the colon.
    EXPECT_TRUE(m_view.exportError().startsWith(QStringLiteral("The history could not be saved: ")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));

    // Clears the message first, so that the check after the cancelled export can only fail on a
    // new one.
    m_view.dismissExportError();
    EXPECT_TRUE(m_view.exportError().isEmpty());
    m_view.exportHistory(QStringLiteral("en"));
    m_chooser.answer(std::nullopt);  // cancelled: nothing written, nothing shown
    EXPECT_TRUE(m_view.exportError().isEmpty());
}

}  // namespace
}  // namespace parlendo
