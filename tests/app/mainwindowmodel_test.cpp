// The main window's wiring to the session: final texts into the history, the log, the pages, the
// launch sheets.
#include "appshelltestenv.h"

#include <QSignalSpy>

namespace parlendo {
namespace {

using test::MainWindowTest;

// Feeds events into one main window model and checks what comes out the other side: history
// entries, printed log lines, the selected page, the menu's state text and the two launch sheets.
// An event enters by a direct call, a session callback, a notifier signal or an advance of the
// scheduler's clock. Tests that reopen the window call resetForNewWindow and then appear on the
// same model, which separates what belongs to one window from what outlives it, such as unsaved
// entries.
TEST_F(MainWindowTest, FinalTextsAreStoredUntrimmedAndCountedUnlessBlank)
{
    // Longer than the 50 characters the log line shows, so the row proves that only the log is cut
    // and all 60 characters are stored.
    const QString sixty = QString(60, QLatin1Char('x'));
    struct Case {
        const char *name;
        QString text;
        QStringList stored;
        int increments;
        // The dots follow the text even when nothing was cut: "  hello  " is logged with its
        // spaces and then "...".
        QString firstLine;
    } cases[] = {
        {"blank",
         QStringLiteral(" \n\t "),
         {},
         0,
         QStringLiteral("[ParlendoAi][History] onFinal called, text= \n\t ..., isEmpty=true")},
        {"padded",
         QStringLiteral("  hello  "),
         {QStringLiteral("  hello  ")},
         1,
         QStringLiteral("[ParlendoAi][History] onFinal called, text=  hello  ..., isEmpty=false")},
        {"long",
         sixty,
         {sixty},
         1,
         QStringLiteral("[ParlendoAi][History] onFinal called, text=") + QString(50, QLatin1Char('x'))
             + QStringLiteral("..., isEmpty=false")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A store and a counter for each row keep the totals apart, so a stored text is always
        // item 1 of its own history.
        test::TempHistory fresh;
        RecordingUsageCounter counter;
        MainWindowModel model{MainWindowModel::Services{session, *fresh.store, defaults, indicators, counter, updates,
                                                        whatsNew, notifier, scheduler, status}};
        // Drops what earlier rows printed, so that first() below is the line from this call.
        printed.clear();
        model.handleFinalText(c.text);
        // The window's text is set for a blank result too; only the history and the count skip it.
        EXPECT_EQ(model.finalText(), c.text);
        EXPECT_EQ(fresh.texts(), c.stored);
        EXPECT_EQ(counter.increments, c.increments);
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_EQ(printed.first(), c.firstLine);
    }
    // Only the last row's lines are left here, and that row stored its text as the single item.
    EXPECT_TRUE(printed.contains(QStringLiteral("[ParlendoAi][History] context saved OK, total items=1")));
}

TEST_F(MainWindowTest, StoredEntryCarriesTheCurrentTime)
{
    model.handleFinalText(QStringLiteral("now"));
    const QList<HistoryEntry> entries = history.store->entries().value();
    ASSERT_EQ(entries.size(), 1);
    // An exact match needs the entry's time to come from the scheduler, since the system clock
    // could move on between the two reads.
    EXPECT_EQ(entries.first().timestamp.toMSecsSinceEpoch(), scheduler.wallNow().toMSecsSinceEpoch());
}

TEST_F(MainWindowTest, FailedHistoryWriteKeepsTheEntryAndWritesItBeforeTheNextOne)
{
    history.setWritesFail(true);
    model.handleFinalText(QStringLiteral("first"));
    // The count follows the text, not the write: it is already 1 while the store is still empty.
    EXPECT_EQ(usage.increments, 1);
    EXPECT_EQ(model.unsavedEntries().size(), 1);
    EXPECT_TRUE(history.texts().isEmpty());
    // Only the start of the line is compared; whatever follows the colon is left open.
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("[ParlendoAi][History] context save FAILED: "));
    }));

    history.setWritesFail(false);
    // Gives the second entry a later time than the first.
    scheduler.advance(std::chrono::milliseconds(10));
    // This one call writes both entries, the kept one first, so the history stays in the order of
    // speech.
    model.handleFinalText(QStringLiteral("second"));
    EXPECT_EQ(history.texts(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(model.unsavedEntries().isEmpty());
    // One for each text: writing the kept entry late does not count it a second time.
    EXPECT_EQ(usage.increments, 2);
    EXPECT_TRUE(printed.contains(QStringLiteral("[ParlendoAi][History] context saved OK, total items=2")));
}

TEST_F(MainWindowTest, DebugLogKeepsTheNewest200Lines)
{
    for (int n = 1; n <= 200; ++n)
        model.appendDebugLog(QString::number(n));
    EXPECT_EQ(model.debugLog()->lines().size(), 200);
    EXPECT_EQ(model.debugLog()->lines().first(), QStringLiteral("1"));
    model.appendDebugLog(QStringLiteral("201"));
    EXPECT_EQ(model.debugLog()->lines().size(), 200);
    EXPECT_EQ(model.debugLog()->lines().first(), QStringLiteral("2"));
    EXPECT_EQ(model.debugLog()->lines().last(), QStringLiteral("201"));
}

TEST_F(MainWindowTest, AppearanceInstallsCallbacksThatFeedTheWindowAndTheMenu)
{
    // Before the window appears, the model and the menu's status each hold a starting text of
    // their own, and the two differ.
    EXPECT_EQ(model.stateText(), QStringLiteral("Idle"));
    EXPECT_EQ(status.stateText(), QStringLiteral("待机"));
    model.appear();
    // Stops the test if nothing was installed, as the calls below go through these callbacks.
    ASSERT_EQ(session.callbackInstalls, 1);
    EXPECT_EQ(session.suppressFlags, QList<bool>{false});
    session.callbacks.stateChanged(QStringLiteral("Recording"));
    session.callbacks.interim(QStringLiteral("partial"));
    session.callbacks.error(QStringLiteral("oops"));
    session.callbacks.log(QStringLiteral("line"));
    // Takes the same way as a direct handleFinalText: the text ends up in the history.
    session.callbacks.final(QStringLiteral("done"));
    EXPECT_EQ(model.stateText(), QStringLiteral("Recording"));
    EXPECT_EQ(status.stateText(), QStringLiteral("Recording"));
    EXPECT_EQ(model.interimText(), QStringLiteral("partial"));
    EXPECT_EQ(model.errorText(), QStringLiteral("oops"));
    EXPECT_EQ(model.debugLog()->lines(), QStringList{QStringLiteral("line")});
    EXPECT_EQ(history.texts(), QStringList{QStringLiteral("done")});
}

TEST_F(MainWindowTest, SameStateTextTwiceNotifiesTheMenuOnce)
{
    QSignalSpy changes(&status, &RecordingStatus::stateTextChanged);
    model.handleStateChange(QStringLiteral("Armed"));
    model.handleStateChange(QStringLiteral("Armed"));
    // The first call changes the text and signals; the second finds "Armed" already there and
    // stays silent.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MainWindowTest, VoiceInputPageHidesIndicatorsAndSetsTheFlagOtherPagesOnlyClearIt)
{
    model.selectItem(SidebarItem::voiceInput);
    EXPECT_EQ(indicators.hideAllCount, 1);
    EXPECT_EQ(session.suppressFlags, QList<bool>{true});
    model.selectItem(SidebarItem::history);
    // Leaving the page sends false for the flag but hides nothing again, so the count stays at 1.
    EXPECT_EQ(indicators.hideAllCount, 1);
    EXPECT_EQ(session.suppressFlags, (QList<bool>{true, false}));
}

TEST_F(MainWindowTest, OldPageDisappearsBeforeTheNewPageAppears)
{
    // Both pages write into one list, which makes the order between them visible.
    QStringList events;
    const auto hooks = [&](const QString &page) {
        // The page name is copied because the hooks run after this call has returned.
        return PageHooks{[&events, page] { events << page + QStringLiteral(" appeared"); },
                         [&events, page] { events << page + QStringLiteral(" disappeared"); }};
    };
    model.setPageHooks(SidebarItem::dashboard, hooks(QStringLiteral("dashboard")));
    model.setPageHooks(SidebarItem::voiceInput, hooks(QStringLiteral("voiceInput")));
    model.selectItemById(QStringLiteral("voiceInput"));
    model.selectItem(SidebarItem::dashboard);
    // The dashboard is selected from the start, so its first event is a disappearance.
    EXPECT_EQ(events, (QStringList{QStringLiteral("dashboard disappeared"), QStringLiteral("voiceInput appeared"),
                                   QStringLiteral("voiceInput disappeared"), QStringLiteral("dashboard appeared")}));
}

TEST_F(MainWindowTest, ModelManagerNotificationOpensTheModelsPage)
{
    // Starts from a different page, so that only the signal can have brought the models page up.
    model.selectItem(SidebarItem::settings);
    emit notifier.navigateToModelManager();
    EXPECT_EQ(model.selectedItem(), SidebarItem::models);
    EXPECT_EQ(model.selectedItemId(), QStringLiteral("models"));
}

TEST_F(MainWindowTest, ForcedUpdateOverlayStaysWhenTheDemandIsWithdrawn)
{
    updates.setForceUpdate(true);
    EXPECT_TRUE(model.showForceUpdateAlert());
    updates.setForceUpdate(false);
    // Once raised, the overlay stays for as long as this window does.
    EXPECT_TRUE(model.showForceUpdateAlert());
}

TEST_F(MainWindowTest, WhileAnUpdateIsMandatoryEveryNewWindowIsCoveredAgain)
{
    updates.setForceUpdate(true);
    model.disappear();          // the window is closed ...
    model.resetForNewWindow();  // ... and another one opened
    // The reset alone raises the overlay again, before the new window appears.
    EXPECT_TRUE(model.showForceUpdateAlert());
    model.appear();
    EXPECT_TRUE(model.showForceUpdateAlert());

    updates.setForceUpdate(false);
    model.disappear();
    model.resetForNewWindow();
    model.appear();
    // A new window goes by the demand as it stands now, so the withdrawal takes effect here.
    EXPECT_FALSE(model.showForceUpdateAlert());
}

// A check that ended before the first window showed still covers it.
TEST_F(MainWindowTest, AMandatoryUpdateKnownBeforeTheWindowShowsCoversIt)
{
    updates.setForceUpdate(true);
    model.resetForNewWindow();
    model.appear();
    EXPECT_TRUE(model.showForceUpdateAlert());
}

TEST_F(MainWindowTest, WhatsNewIsPresentedOneSecondAfterAppearanceWhenThereIsARelease)
{
    // The pass without a release goes first, so a sheet shown by the other pass cannot reach it.
    for (bool release : {false, true}) {
        SCOPED_TRACE(release);
        whatsNew.releaseToShow = release;
        model.resetForNewWindow();
        model.appear();
        scheduler.advance(std::chrono::milliseconds(999));
        // One millisecond short of the delay: 999 ms shows nothing, 1000 ms shows the sheet if
        // there is a release.
        EXPECT_FALSE(model.showWhatsNew());
        scheduler.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(model.showWhatsNew(), release);
    }
    model.setShowWhatsNew(false);
    EXPECT_FALSE(model.showWhatsNew());
}

// The sheet closed by Escape (or with its window) counts as seen, as its button does: the next
// start does not bring it back.
TEST_F(MainWindowTest, AWhatsNewSheetClosedAnyWayCountsAsSeen)
{
    whatsNew.releaseToShow = true;
    model.appear();
    scheduler.advance(std::chrono::seconds(1));
    ASSERT_TRUE(model.showWhatsNew());
    model.setShowWhatsNew(false);  // what the sheet's Escape does
    EXPECT_EQ(whatsNew.markedShown, 1);

    model.resetForNewWindow();
    model.appear();
    scheduler.advance(std::chrono::seconds(1));
    // The full second has passed again, so the sheet is really held back and not merely still to
    // come.
    EXPECT_FALSE(model.showWhatsNew());
    EXPECT_EQ(whatsNew.markedShown, 1);
}

TEST_F(MainWindowTest, NewWindowStartsAfreshButKeepsUnsavedEntries)
{
    model.selectItem(SidebarItem::history);
    model.handleStateChange(QStringLiteral("Recording"));
    model.appendDebugLog(QStringLiteral("line"));
    // Makes the write of "waiting" fail, so that the model has an unsaved entry when the window is
    // reset.
    history.setWritesFail(true);
    model.handleFinalText(QStringLiteral("waiting"));
    model.resetForNewWindow();
    EXPECT_EQ(model.selectedItem(), SidebarItem::dashboard);
    EXPECT_EQ(model.stateText(), QStringLiteral("Idle"));
    EXPECT_TRUE(model.finalText().isEmpty());
    EXPECT_TRUE(model.debugLog()->lines().isEmpty());
    // The entry is not in the store yet, so clearing it with the window's other state would lose
    // the text.
    EXPECT_EQ(model.unsavedEntries().size(), 1);
}

}  // namespace
}  // namespace parlendo
