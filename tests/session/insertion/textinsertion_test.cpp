#include "insertionharness.h"
#include "settings/localization.h"

#include <QRegularExpression>

namespace parlendo {
namespace {

using namespace std::chrono_literals;
using WriteMode = FakeAccessibleElement::WriteMode;

const QString kClipboardFallback = QStringLiteral("未能定位可写输入框，结果已复制到剪贴板，请手动粘贴。");
QString mayStillLand() { return localizedText(QStringLiteral("insertion.notice.may_still_land"), AppSupportedLocale::en); }
QString manualPaste() { return localizedText(QStringLiteral("insertion.notice.manual_paste"), AppSupportedLocale::en); }

class TextInsertionTest : public InsertionHarness {
protected:
    // Another application's content on the clipboard, in several formats.
    const ClipboardSnapshot richOld{{{QStringLiteral("text/plain"), QByteArray("old")},
                                     {QStringLiteral("text/html"), QByteArray("<b>old</b>")},
                                     {QStringLiteral("image/png"), QByteArray("\x89PNG", 4)}}};

    // A session whose captured field takes no writes, so the commit reaches the keyboard.
    std::shared_ptr<FakeAccessibleElement> finalizingOnRefusingField(const QString &text = QString())
    {
        auto field = focusField(text);
        field->writeMode = WriteMode::Refuse;
        startFinalizing();
        return field;
    }
};

TEST_F(TextInsertionTest, InterimWritesAreSpacedAndDroppedNotDeferred)
{
    auto field = focusField(QStringLiteral("Hello "));
    controller.startSession();
    inserter.injectInterim(QStringLiteral("w"));
    scheduler.advance(50ms);
    inserter.injectInterim(QStringLiteral("wo"));
    scheduler.advance(70ms);
    inserter.injectInterim(QStringLiteral("wor"));
    EXPECT_EQ(field->writes, (QStringList{QStringLiteral("Hello w"), QStringLiteral("Hello wor")}));

    const double lastTime = controller.text().lastInjectTime;
    scheduler.advance(200ms);
    inserter.injectInterim(QStringLiteral("wor"));  // already shown: nothing happens
    EXPECT_EQ(controller.text().lastInjectTime, lastTime);
    inserter.injectInterim(QStringLiteral("world"));
    EXPECT_EQ(field->text, QStringLiteral("Hello world"));
    EXPECT_EQ(controller.text().lastInjectedInterim, QStringLiteral("world"));
}

TEST_F(TextInsertionTest, InterimWriteNotShownStopsRealtimeWritesForTheSession)
{
    auto field = focusField(QStringLiteral("x"));
    field->writeMode = WriteMode::Ignore;
    controller.startSession();
    inserter.injectInterim(QStringLiteral("ab"));
    EXPECT_FALSE(controller.canRealtimeInject());
    EXPECT_TRUE(
        logs().contains(QStringLiteral("realtime: AX silent drop (Ghostty-like), fallback to keyboard at commit")));
    EXPECT_TRUE(controller.text().lastInjectedInterim.isEmpty());
}

TEST_F(TextInsertionTest, AccessibilityTypewriterGrowsTheValueTenMillisecondsApart)
{
    settings.typewriter = true;
    auto field = focusField(QStringLiteral("B:"));
    startFinalizing();
    inserter.commitFinal(QStringLiteral("abc"), [this] { committed = true; });
    EXPECT_EQ(field->writes, QStringList{QStringLiteral("B:a")});
    scheduler.advance(10ms);
    EXPECT_EQ(field->writes.size(), 2);
    scheduler.advance(10ms);
    EXPECT_EQ(field->writes, (QStringList{QStringLiteral("B:a"), QStringLiteral("B:ab"), QStringLiteral("B:abc")}));
    EXPECT_TRUE(logs().contains(QStringLiteral("commit: AX typewriter OK chars=3")));
    scheduler.advance(100ms);
    EXPECT_TRUE(committed);
    EXPECT_EQ(states(), QStringList{QStringLiteral("Committed")});
}

TEST_F(TextInsertionTest, AccessibilityTypewriterInterruptedByStateChangeFallsBackToOneWrite)
{
    settings.typewriter = true;
    auto field = focusField(QString());
    startFinalizing();
    inserter.commitFinal(QStringLiteral("abcd"), [this] { committed = true; });
    scheduler.advance(10ms);
    controller.setState(VoiceSessionState::idle);
    scheduler.advance(10ms);
    EXPECT_EQ(field->writes, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abcd")}));
    EXPECT_TRUE(printedContains(QStringLiteral("commitFinal 打字机中途失败 → 降级普通 AX")));
}

TEST_F(TextInsertionTest, AppleProviderOrShownInterimMakeOneDirectWrite)
{
    settings.typewriter = true;
    settings.providerValue = ASRProviderType::apple;
    auto field = focusField(QStringLiteral("B"));
    startFinalizing();
    commit(QStringLiteral("abc"));
    EXPECT_EQ(field->writes, QStringList{QStringLiteral("Babc")});
    EXPECT_TRUE(logs().contains(QStringLiteral("commit: AX final OK")));
}

// A field that never changed but already ended with the text used to pass the check.
TEST_F(TextInsertionTest, VerifiedWriteRejectsFieldThatNeverChanged)
{
    auto field = focusField(QStringLiteral("hello"));
    field->writeMode = WriteMode::Ignore;
    keyInjector.onPaste = [this] { clipboard.serve(); };  // the field takes the paste
    startFinalizing();
    commit(QStringLiteral("hello"));

    EXPECT_TRUE(printedContains(QStringLiteral("commitFinal AX 写入无效（验证失败），降级键盘")));
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
    EXPECT_TRUE(committed);
}

TEST_F(TextInsertionTest, AccessibilityTypewriterCheckRejectsFieldThatNeverChanged)
{
    settings.typewriter = true;
    auto field = focusField(QStringLiteral("ok"));
    field->writeMode = WriteMode::Ignore;
    startFinalizing();
    commit(QStringLiteral("ok"));
    EXPECT_TRUE(
        logs().contains(QStringLiteral("commit: AX typewriter wrote but content unchanged, fallback to keyboard")));
    EXPECT_EQ(keyInjector.typed, QStringLiteral("ok"));
}

TEST_F(TextInsertionTest, RefusedRealtimeWriteGoesToFocusReplacementWithBase)
{
    auto field = focusField(QStringLiteral("note: "));
    controller.startSession();
    inserter.injectInterim(QStringLiteral("hel"));
    controller.finishSession();
    scheduler.advance(1s);
    // The captured element refuses now; another element with the same text has the focus.
    field->writeMode = WriteMode::Refuse;
    auto focused = focusField(QStringLiteral("note: hel"));
    commit(QStringLiteral("hello"));
    EXPECT_EQ(focused->text, QStringLiteral("note: hello"));
    EXPECT_TRUE(keyInjector.events.isEmpty());
}

TEST_F(TextInsertionTest, FocusReplacementRetriesEightyMillisecondsApartThenPastes)
{
    auto field = finalizingOnRefusingField();
    inserter.commitFinal(QStringLiteral("hi"), [this] { committed = true; });
    QList<int> attemptTimes;
    qsizetype seen = field->writes.size();
    for (int ms = 10; ms <= 500; ms += 10) {
        scheduler.advance(10ms);
        if (field->writes.size() != seen) {
            attemptTimes << ms;
            seen = field->writes.size();
        }
    }
    // The first attempts (realtime write, focus attempt) happen at once.
    EXPECT_EQ(field->writes.size(), 7);
    EXPECT_EQ(attemptTimes, (QList<int>{80, 160, 240, 320, 400}));
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
    EXPECT_TRUE(printedContains(QStringLiteral("⏱️ [Perf] AX焦点重试总耗时 400.0ms")));
}

TEST_F(TextInsertionTest, FocusRetriesKeepTheirCadenceWhenTheTargetAnswersSlowly)
{
    auto field = finalizingOnRefusingField();
    const auto start = scheduler.now();
    QList<qint64> focusReads;  // ms from the commit
    accessibility.duringCall = [&] {
        focusReads << std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
        scheduler.elapse(10ms);  // every question to the target takes 10 ms
    };
    inserter.commitFinal(QStringLiteral("hi"), [this] { committed = true; });
    scheduler.advance(1s);
    // Before the focus road: the snapshot and the check that something has the focus. The first
    // attempt starts at 20 ms and each retry is due a whole number of waits after it.
    ASSERT_GE(focusReads.size(), 8);
    EXPECT_EQ(focusReads.mid(2, 6), (QList<qint64>{20, 100, 180, 260, 340, 420}));
    EXPECT_TRUE(printedContains(QStringLiteral("⏱️ [Perf] AX焦点重试总耗时 420.0ms")));
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
}

TEST_F(TextInsertionTest, NothingFocusedPastesAtOnce)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    inserter.commitFinal(QStringLiteral("hi"), [] {});
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
}

TEST_F(TextInsertionTest, UserTextMatchingTheFinalTextIsNotTakenForOurs)
{
    // Nothing was captured; by the commit the user has typed "hello" into a field.
    startFinalizing();
    auto field = focusField(QStringLiteral("hello"));
    commit(QStringLiteral("hello"));
    EXPECT_TRUE(field->writes.isEmpty());
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
}

TEST_F(TextInsertionTest, PasswordFieldIsNeitherReadNorWritten)
{
    auto field = focusField(QString());
    startFinalizing();
    controller.setCanRealtimeInject(false);
    field->password = true;
    commit(QStringLiteral("secret words"));
    EXPECT_TRUE(field->writes.isEmpty());
    EXPECT_FALSE(printedContains(QStringLiteral("existing=")));
}

TEST_F(TextInsertionTest, InterimShownAndNoRoadWorkedLeavesTextOnClipboard)
{
    auto field = focusField(QString());
    controller.startSession();
    inserter.injectInterim(QStringLiteral("hel"));
    controller.finishSession();
    scheduler.advance(1s);
    field->writeMode = WriteMode::Ignore;
    events.clear();
    commit(QStringLiteral("hello"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    EXPECT_EQ(errors(), QStringList{QStringLiteral("未能定位可写输入框，结果已复制到剪贴板，请手动粘贴。")});
    EXPECT_TRUE(keyInjector.events.isEmpty());
    EXPECT_TRUE(indicators.calls.contains(QStringLiteral("setPhase copied")));
}

TEST_F(TextInsertionTest, FocusInThisApplicationCopiesWithoutKeys)
{
    auto field = focusField(QString(), kOwnPid);
    field->writeMode = WriteMode::Refuse;
    clipboard.takeOverText(QStringLiteral("old"));
    startFinalizing();
    accessibility.setFocused(nullptr);
    commit(QStringLiteral("mine"), 5s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("mine"));
    EXPECT_TRUE(keyInjector.events.isEmpty());
}

TEST_F(TextInsertionTest, KeyboardTypewriterStopsWhenTheSessionLeavesFinalizing)
{
    settings.typewriter = true;
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    inserter.commitFinal(QStringLiteral("你好🙂ab"), [this] { committed = true; });
    scheduler.advance(10ms);
    controller.setState(VoiceSessionState::idle);
    scheduler.advance(200ms);
    EXPECT_EQ(keyInjector.typed, QStringLiteral("你好"));
    EXPECT_TRUE(committed);
    EXPECT_EQ(controller.state(), VoiceSessionState::committed);
}

TEST_F(TextInsertionTest, KeyboardTypewriterTypesWholeCharacters)
{
    settings.typewriter = true;
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    commit(QStringLiteral("e\u0301👍🏽"));
    EXPECT_EQ(keyInjector.events, (QStringList{QStringLiteral("type e\u0301"), QStringLiteral("type 👍🏽")}));
    EXPECT_TRUE(clipboard.writeCount() == 0);
}

TEST_F(TextInsertionTest, PasteRestoresEveryFormatAfterOurTextWasServed)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    clipboard.takeOver(richOld);
    std::optional<QString> pasted;
    inserter.commitFinal(QStringLiteral("dictated"), [] {});
    scheduler.advance(1s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));  // not served yet: kept
    pasted = clipboard.serve();
    scheduler.runDue();
    EXPECT_EQ(pasted, QStringLiteral("dictated"));
    EXPECT_EQ(clipboard.snapshot(), richOld);
}

TEST_F(TextInsertionTest, PasteServedAtOnceRestoresAfterTheWriteBackDelay)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    clipboard.takeOver(richOld);
    keyInjector.onPaste = [this] { clipboard.serve(); };
    inserter.commitFinal(QStringLiteral("dictated"), [] {});
    scheduler.advance(299ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
    scheduler.advance(1ms);
    EXPECT_EQ(clipboard.snapshot(), richOld);
}

// The notices of the roads that leave the text on the clipboard for the user, where they are this
// app's own words, come in the interface language.
TEST_F(TextInsertionTest, TheNoticesOfTheClipboardRoadsFollowTheInterfaceLanguage)
{
    for (const AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::zhHans, AppSupportedLocale::de}) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        settings.locale = locale;
        finalizingOnRefusingField();
        accessibility.setFocused(nullptr);
        inserter.commitFinal(QStringLiteral("dictated"), [] {});
        scheduler.advance(TextInserter::kPasteFetchLimit + 10s);
        const QStringList notices = errors();
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_EQ(notices.last(), localizedText(QStringLiteral("insertion.notice.may_still_land"), locale));
    }
}

// The paste used to count as done whatever the target made of the key; a target that never
// fetched our text then lost it to the write-back, and the session said committed.
TEST_F(TextInsertionTest, PasteNeverFetchedKeepsTheTextForAManualPaste)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    clipboard.takeOver(richOld);
    inserter.commitFinal(QStringLiteral("dictated"), [this] { committed = true; });
    scheduler.advance(TextInserter::kPasteFetchLimit - 1ms);
    EXPECT_FALSE(committed);
    scheduler.advance(1ms);
    scheduler.advance(10s);
    EXPECT_TRUE(committed);
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
    // The key may still sit in a target that does not answer, and paste once it does.
    EXPECT_EQ(errors(), QStringList{mayStillLand()});
    EXPECT_TRUE(logs().contains(QStringLiteral("commit: clipboard fallback, manual paste required")));
    EXPECT_TRUE(indicators.calls.contains(QStringLiteral("setPhase copied")));
}

// Where the compositor bridges the clipboard, a paste key sent before it took our text over got
// the other application's copy, and the compositor's own read counted as the target's paste.
TEST_F(TextInsertionTest, ThePasteKeyWaitsUntilTheCompositorTookTheTextOver)
{
    clipboard.setBridged(true);
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    clipboard.takeOver(richOld);
    std::optional<QString> pasted;
    keyInjector.onPaste = [&] { pasted = clipboard.serve(); };
    inserter.commitFinal(QStringLiteral("dictated"), [this] { committed = true; });
    scheduler.advance(100ms);
    EXPECT_TRUE(keyInjector.events.isEmpty());

    clipboard.bridge();
    EXPECT_TRUE(keyInjector.events.isEmpty()) << "the compositor is still being served";
    scheduler.advance(1s);
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
    EXPECT_EQ(pasted, QStringLiteral("dictated"));
    EXPECT_TRUE(committed);
    EXPECT_EQ(clipboard.snapshot(), richOld);
}

TEST_F(TextInsertionTest, AClipboardNeverTakenOverIsPastedAfterTheBridgeLimit)
{
    clipboard.setBridged(true);
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    keyInjector.onPaste = [this] { clipboard.serve(); };
    inserter.commitFinal(QStringLiteral("dictated"), [this] { committed = true; });
    scheduler.advance(TextInserter::kClipboardBridgeLimit - 1ms);
    EXPECT_TRUE(keyInjector.events.isEmpty());
    scheduler.advance(1ms);
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
    scheduler.advance(1s);
    EXPECT_TRUE(committed);
    EXPECT_TRUE(logs().contains(QStringLiteral("commit: clipboard not taken over within 500 ms, pasting anyway")));
}

// A failed paste key or typed character was ignored and the session reported success.
TEST_F(TextInsertionTest, FailedKeyEventsLeaveTheTextForAManualPaste)
{
    struct Case {
        const char *name;
        bool typewriter;
        int typedBeforeFailure;
    };
    for (const Case &c : {Case{"paste", false, 0}, Case{"typing", true, 2}}) {
        SCOPED_TRACE(c.name);
        settings.typewriter = c.typewriter;
        keyInjector.failure = Error::make(QStringLiteral("keyinjection.no-display"));
        keyInjector.typedBeforeFailure = c.typedBeforeFailure;
        clipboard.takeOver(richOld);
        finalizingOnRefusingField();
        accessibility.setFocused(nullptr);
        commit(QStringLiteral("dictated"), 10s);
        EXPECT_TRUE(committed);
        EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
        EXPECT_EQ(errors(), QStringList{manualPaste()});
    }
}

// Two pastes close together: the second took our first text for the user's clipboard, and the
// clipboard ended holding dictated text with the user's formats gone.
TEST_F(TextInsertionTest, OverlappingPasteWriteBacksKeepTheUsersClipboard)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    clipboard.takeOver(richOld);
    keyInjector.onPaste = [this] { clipboard.serve(); };
    commit(QStringLiteral("first"), 150ms);
    ASSERT_TRUE(committed);
    ASSERT_EQ(clipboard.text(), QStringLiteral("first"));  // its write-back is still waiting

    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    commit(QStringLiteral("second"), 10s);
    EXPECT_EQ(clipboard.snapshot(), richOld);
}

TEST_F(TextInsertionTest, PendingWriteBackNeverOverwritesALaterManualPaste)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    clipboard.takeOver(richOld);
    keyInjector.onPaste = [this] { clipboard.serve(); };
    commit(QStringLiteral("first"), 150ms);
    ASSERT_TRUE(committed);

    // The next dictation showed interim text in a field that then refused the final one.
    auto field = focusField(QString());
    controller.startSession();
    inserter.injectInterim(QStringLiteral("sec"));
    controller.finishSession();
    scheduler.advance(1s);
    field->writeMode = WriteMode::Ignore;
    commit(QStringLiteral("second"), 10s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("second"));
}

// Focus moved from the field to another application before the release: the keys went there.
TEST_F(TextInsertionTest, FocusMovedToAnotherApplicationGetsNoKeys)
{
    for (const bool typewriter : {false, true}) {
        SCOPED_TRACE(typewriter ? "typewriter" : "paste");
        settings.typewriter = typewriter;
        keyInjector.events.clear();
        accessibility.activeWindowId = kTargetWindow;
        finalizingOnRefusingField();
        auto terminal = std::make_shared<FakeAccessibleElement>();
        terminal->pid = kOtherPid + 1;
        terminal->text = QString();
        accessibility.setFocused(terminal);
        accessibility.activeWindowId = kTargetWindow + 1;
        commit(QStringLiteral("dictated"), 10s);
        EXPECT_TRUE(keyInjector.events.isEmpty());
        EXPECT_TRUE(terminal->writes.isEmpty());
        EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
        EXPECT_EQ(errors(), QStringList{manualPaste()});
    }
}

TEST_F(TextInsertionTest, TypingStopsWhenTheFocusLeavesTheApplication)
{
    settings.typewriter = true;
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    inserter.commitFinal(QStringLiteral("abcd"), [this] { committed = true; });
    scheduler.advance(10ms);
    accessibility.setActiveProcessId(kOtherPid + 1);
    accessibility.activeWindowId = kTargetWindow + 1;
    scheduler.advance(1s);
    EXPECT_EQ(keyInjector.typed, QStringLiteral("ab"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("abcd"));
    EXPECT_TRUE(committed);
}

// A window that names no process (plain Xlib windows, some toolkits) and shows nothing to
// accessibility: focus moved from it to another window before the insertion got the keys.
TEST_F(TextInsertionTest, KeysGoOnlyWhereTheCapturedWindowIsInFront)
{
    struct Case {
        const char *name;
        quint64 windowNow;
        std::optional<qint64> processNow;
        bool typewriter;
        bool keysSent;
    };
    for (const Case &c : {Case{"the same window", 1, std::nullopt, false, true},
                          Case{"the same window, typing", 1, std::nullopt, true, true},
                          Case{"another window naming no process", 2, std::nullopt, false, false},
                          Case{"another window naming one, typing", 2, kOtherPid, true, false}}) {
        SCOPED_TRACE(c.name);
        settings.typewriter = c.typewriter;
        keyInjector.events.clear();
        keyInjector.onPaste = [this] { clipboard.serve(); };
        accessibility.setFocused(nullptr);
        accessibility.setActiveProcessId(std::nullopt);
        accessibility.activeWindowId = 1;
        startFinalizing();
        accessibility.activeWindowId = c.windowNow;
        accessibility.setActiveProcessId(c.processNow);
        commit(QStringLiteral("dictated"), 10s);
        EXPECT_TRUE(committed);
        EXPECT_EQ(keyInjector.events.filter(QRegularExpression(QStringLiteral("^(paste|type)"))).isEmpty(),
                  !c.keysSent);
        if (!c.keysSent) {
            EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
            EXPECT_EQ(errors(), QStringList{manualPaste()});
        }
    }
}

// The focus check and the key were apart: focus moving in between (say, while a keycode was
// remapped for the key) sent the key to the other window. The check now runs right before it.
TEST_F(TextInsertionTest, FocusMovingRightBeforeAKeyHoldsItBack)
{
    settings.typewriter = true;
    accessibility.setFocused(nullptr);
    accessibility.activeWindowId = 1;
    startFinalizing();
    keyInjector.beforeKey = [this] {
        if (keyInjector.typed == QStringLiteral("ab"))
            accessibility.activeWindowId = 2;
    };
    commit(QStringLiteral("abcd"), 10s);
    EXPECT_EQ(keyInjector.typed, QStringLiteral("ab"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("abcd"));
    EXPECT_EQ(errors(), QStringList{manualPaste()});
    EXPECT_TRUE(committed);
}

// A stopped or busy target takes an accessibility write but answers it only once it runs again.
// The write was counted as failed, and the keyboard sent the text a second time.
TEST_F(TextInsertionTest, AWriteLeftUnansweredIsReadBackAndNeverFollowedByKeys)
{
    struct Case {
        const char *name;
        bool typewriter;
        bool readBackAnswers;
        bool interimFirst;
    };
    for (const Case &c : {Case{"direct write, read-back unanswered", false, false, false},
                          Case{"accessibility typewriter, read-back unanswered", true, false, false},
                          Case{"interim write unanswered", false, false, true}}) {
        SCOPED_TRACE(c.name);
        keyInjector.events.clear();
        settings.typewriter = c.typewriter;
        auto field = focusField(QStringLiteral("keep me "));
        controller.startSession();
        field->writeMode = WriteMode::Late;
        field->duringRead = [&] { field->readFails = !c.readBackAnswers && field->lateWrites() > 0; };
        if (c.interimFirst)
            inserter.injectInterim(QStringLiteral("HEL"));
        controller.finishSession();
        scheduler.advance(1s);
        events.clear();
        commit(QStringLiteral("HELLO"), 10s);

        EXPECT_TRUE(committed);
        EXPECT_TRUE(keyInjector.events.filter(QRegularExpression(QStringLiteral("^(paste|type)"))).isEmpty());
        EXPECT_EQ(clipboard.text(), QStringLiteral("HELLO"));
        EXPECT_EQ(errors(), QStringList{mayStillLand()});
        field->readFails = false;
        field->duringRead = nullptr;
        field->applyLateWrites();
        EXPECT_EQ(field->text, QStringLiteral("keep me HELLO"));  // on resume: once
    }
}

// A target stopped before the commit answers no read: the text goes in behind what it held at the
// press, applied once it runs again, and no keys follow.
TEST_F(TextInsertionTest, ATargetStoppedBeforeTheCommitGetsTheTextOnceItResumes)
{
    auto field = focusField(QStringLiteral("keep me "));
    startFinalizing();
    field->writeMode = WriteMode::Late;
    field->readFails = true;
    commit(QStringLiteral("HELLO"), 10s);

    EXPECT_TRUE(committed);
    EXPECT_TRUE(keyInjector.events.filter(QRegularExpression(QStringLiteral("^(paste|type)"))).isEmpty());
    EXPECT_EQ(errors(), QStringList{mayStillLand()});
    field->readFails = false;
    field->applyLateWrites();
    EXPECT_EQ(field->text, QStringLiteral("keep me HELLO"));
}

TEST_F(TextInsertionTest, AWriteLeftUnansweredButShownOnReadBackCounts)
{
    auto field = focusField(QStringLiteral("keep me "));
    startFinalizing();
    field->writeMode = WriteMode::Late;
    field->duringRead = [&] { field->applyLateWrites(); };  // answered in time for the read-back
    commit(QStringLiteral("HELLO"), 10s);
    EXPECT_EQ(field->text, QStringLiteral("keep me HELLO"));
    EXPECT_TRUE(logs().contains(QStringLiteral("commit: AX final OK")));
    EXPECT_TRUE(keyInjector.events.filter(QRegularExpression(QStringLiteral("^(paste|type)"))).isEmpty());
    EXPECT_TRUE(errors().isEmpty());
}

// Text added behind what the field holds goes in as an insertion: applied late, it adds to what
// the user typed meanwhile instead of replacing it.
TEST_F(TextInsertionTest, TextAddedBehindTheFieldIsInsertedNotWrittenWhole)
{
    auto field = focusField(QStringLiteral("世界 "));
    startFinalizing();
    commit(QStringLiteral("HELLO"));
    EXPECT_EQ(field->insertions, (QList<FakeAccessibleElement::Insertion>{{3, QStringLiteral("HELLO")}}));
    EXPECT_EQ(field->text, QStringLiteral("世界 HELLO"));
}

// The text went behind the field's whole text wherever the caret stood.
TEST_F(TextInsertionTest, TheTextGoesInAtTheCaretAndTheCaretFollowsIt)
{
    struct Case {
        const char *name;
        QString field;
        int caret;
        QString expected;
        int caretAfter;
    };
    for (const Case &c : {Case{"single line, mid-text", QStringLiteral("hello  world"), 6,
                               QStringLiteral("hello Big café world"), 14},
                          Case{"multi-line, start of the second line", QStringLiteral("one\ntwo"), 4,
                               QStringLiteral("one\nBig cafétwo"), 12},
                          Case{"after characters outside the BMP", QStringLiteral("世界😀 end"), 3,
                               QStringLiteral("世界😀Big café end"), 11}}) {
        SCOPED_TRACE(c.name);
        auto field = focusField(c.field);
        field->caret = c.caret;
        startFinalizing();
        commit(QStringLiteral("Big café"));
        EXPECT_EQ(field->text, c.expected);
        EXPECT_EQ(field->caret, c.caretAfter);
        EXPECT_EQ(field->writes.size(), field->insertions.size());  // never a whole value
        EXPECT_TRUE(logs().contains(QStringLiteral("commit: AX final OK")));
    }
}

// The field was set to its value at the press plus the dictation: what the user typed meanwhile,
// behind the text or before it, was gone.
TEST_F(TextInsertionTest, WhatTheUserTypesWhileDictatingIsKept)
{
    auto field = focusField(QStringLiteral("Note: "));
    controller.startSession();
    inserter.injectInterim(QStringLiteral("Hel"));
    ASSERT_EQ(field->text, QStringLiteral("Note: Hel"));
    field->text = QStringLiteral("Note: Hel!!");  // typed at the caret, behind the dictation
    field->caret = 11;
    scheduler.advance(200ms);
    inserter.injectInterim(QStringLiteral("Help"));
    EXPECT_EQ(field->text, QStringLiteral("Note: Help!!"));
    field->text = QStringLiteral("ok Note: Help!!");  // typed before it
    controller.finishSession();
    scheduler.advance(1s);
    commit(QStringLiteral("Hello there."));

    EXPECT_EQ(field->text, QStringLiteral("ok Note: Hello there.!!"));
    EXPECT_EQ(field->writes.size(), field->insertions.size());
    EXPECT_TRUE(keyInjector.events.isEmpty());
    EXPECT_TRUE(committed);
}

// Interim text the user edited is no longer ours to replace: nothing is written over it, and the
// final text waits on the clipboard.
TEST_F(TextInsertionTest, InterimTextTheUserEditedIsLeftAlone)
{
    auto field = focusField(QStringLiteral("Note: "));
    controller.startSession();
    inserter.injectInterim(QStringLiteral("Hel"));
    field->text = QStringLiteral("Note: Hxl");
    controller.finishSession();
    scheduler.advance(1s);
    events.clear();
    commit(QStringLiteral("Hello"));

    EXPECT_EQ(field->text, QStringLiteral("Note: Hxl"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("Hello"));
    EXPECT_EQ(errors(), QStringList{kClipboardFallback});
    EXPECT_TRUE(keyInjector.events.isEmpty());
}

// A focus-replacement read that timed out was taken for an empty field, and the final text was
// written as its whole value.
TEST_F(TextInsertionTest, UnreadableValueIsNotTakenForAnEmptyField)
{
    finalizingOnRefusingField(QStringLiteral("keep me "));
    auto field = focusField(QStringLiteral("keep me "));
    field->readFails = true;
    commit(QStringLiteral("dictated"), 10s);
    EXPECT_TRUE(field->writes.isEmpty());
    EXPECT_EQ(field->text, QStringLiteral("keep me "));
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
}

// The text was pasted into a password field and written to the log in clear.
TEST_F(TextInsertionTest, PasswordFieldAtThePressRefusesTheSession)
{
    auto field = focusField(QString());
    field->password = true;
    controller.startSession();
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
    EXPECT_EQ(errors().filter(QStringLiteral("密码")), QStringList{VoiceInputSessionController::kPasswordFieldMessage});
    EXPECT_EQ(audio.starts, 0);  // nothing is recorded, so no text exists to insert or log
    controller.finishSession();
    scheduler.advance(10s);
    EXPECT_TRUE(keyInjector.events.isEmpty());
    EXPECT_TRUE(field->writes.isEmpty());
    EXPECT_TRUE(std::none_of(events.cbegin(), events.cend(), [](const QString &e) { return e.contains("secret"); }));
    EXPECT_FALSE(printedContains(QStringLiteral("secret")));
}

TEST_F(TextInsertionTest, FocusMovedIntoAPasswordFieldGetsNoKeys)
{
    finalizingOnRefusingField();
    auto password = focusField(QString());
    password->password = true;
    commit(QStringLiteral("dictated"), 10s);
    EXPECT_TRUE(keyInjector.events.isEmpty());
    EXPECT_TRUE(password->writes.isEmpty());
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
    EXPECT_TRUE(errors().contains(VoiceInputSessionController::kPasswordFieldMessage));
}

TEST_F(TextInsertionTest, PasteKeepsWhatWasCopiedInBetween)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    clipboard.takeOver(richOld);
    inserter.commitFinal(QStringLiteral("dictated"), [] {});
    clipboard.serve();
    clipboard.takeOverText(QStringLiteral("copied meanwhile"));
    const int writes = clipboard.writeCount();
    scheduler.advance(5s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("copied meanwhile"));
    EXPECT_EQ(clipboard.writeCount(), writes);
}

TEST_F(TextInsertionTest, PasteOverAnEmptyClipboardLeavesOurText)
{
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    inserter.commitFinal(QStringLiteral("dictated"), [] {});
    clipboard.serve();
    scheduler.advance(5s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
    EXPECT_EQ(clipboard.writeCount(), 1);
}

TEST_F(TextInsertionTest, RoadsThatNeverWroteTheClipboardWriteNothingBack)
{
    clipboard.takeOver(richOld);
    focusField(QString());
    startFinalizing();
    commit(QStringLiteral("direct"), 5s);
    EXPECT_EQ(clipboard.writeCount(), 0);
    EXPECT_EQ(clipboard.snapshot(), richOld);
}

TEST_F(TextInsertionTest, TerminalsGetControlShiftV)
{
    finalizingOnRefusingField();
    auto terminal = std::make_shared<FakeAccessibleElement>();
    terminal->roleName = QStringLiteral("terminal");
    terminal->pid = kOtherPid;
    accessibility.setFocused(terminal);
    EXPECT_TRUE(inserter.postCommandV());
    accessibility.setFocused(nullptr);
    keyInjector.windowClass = QStringLiteral("Lxterminal");
    EXPECT_TRUE(inserter.postCommandV());
    keyInjector.windowClass = QStringLiteral("Gedit");
    EXPECT_TRUE(inserter.postCommandV());
    EXPECT_EQ(keyInjector.events, (QStringList{QStringLiteral("paste ctrl+shift+v"),
                                               QStringLiteral("paste ctrl+shift+v"), QStringLiteral("paste ctrl+v")}));
}

// foot under mutter exposes no accessibility and mutter names no window: it got Ctrl+V, which it
// takes for a ^V. A window the session cannot name gets the terminals' chord; an accessible
// field keeps Ctrl+V.
TEST_F(TextInsertionTest, AWindowTheSessionCannotNameGetsTheTerminalsPasteChord)
{
    finalizingOnRefusingField();
    keyInjector.windowUnnamed = true;
    accessibility.setFocused(nullptr);
    EXPECT_TRUE(inserter.postCommandV());
    auto field = std::make_shared<FakeAccessibleElement>();
    field->pid = kOtherPid;
    accessibility.setFocused(field);
    EXPECT_TRUE(inserter.postCommandV());
    EXPECT_EQ(keyInjector.events, (QStringList{QStringLiteral("paste ctrl+shift+v"), QStringLiteral("paste ctrl+v")}));
}

// Stock xterm has no clipboard paste key: Ctrl+Shift+V reached it as ^V and the text was lost.
TEST_F(TextInsertionTest, TerminalsWithoutAClipboardPasteKeyGetTheTextTyped)
{
    for (const QString &windowClass : {QStringLiteral("XTerm"), QStringLiteral("URxvt")}) {
        SCOPED_TRACE(windowClass.toStdString());
        keyInjector.events.clear();
        keyInjector.typed.clear();
        finalizingOnRefusingField();
        accessibility.setFocused(nullptr);
        keyInjector.windowClass = windowClass;
        commit(QStringLiteral("ls"), 10s);
        EXPECT_EQ(keyInjector.events, (QStringList{QStringLiteral("type l"), QStringLiteral("type s")}));
        EXPECT_TRUE(errors().isEmpty());
    }
}

// Some sessions send only the keys of the active layout: text the typewriter cannot type as keys
// goes whole by paste rather than partly typed.
TEST_F(TextInsertionTest, TextWithACharacterTheKeysCannotTypeIsPasted)
{
    settings.typewriter = true;
    keyInjector.untypeable = {QStringLiteral("你")};
    finalizingOnRefusingField();
    accessibility.setFocused(nullptr);
    keyInjector.onPaste = [this] { clipboard.serve(); };
    commit(QStringLiteral("ok你好"), 10s);
    EXPECT_EQ(keyInjector.events, QStringList{QStringLiteral("paste ctrl+v")});
    EXPECT_TRUE(committed);
    EXPECT_TRUE(errors().isEmpty());
}

// Events keep being handled while the capture waits for an application: a quick release can
// finish the session before the capture is done, and recording must not start after it.
TEST_F(TextInsertionTest, ReleaseDuringTheCaptureStartsNoRecording)
{
    focusField(QStringLiteral("x"));
    bool released = false;
    accessibility.duringCall = [&] {
        if (!std::exchange(released, true))
            controller.finishSession();
    };
    controller.startSession();
    accessibility.duringCall = nullptr;
    EXPECT_EQ(audio.starts, 0);
    EXPECT_NE(controller.state(), VoiceSessionState::armed);
    EXPECT_NE(controller.state(), VoiceSessionState::recording);
}

TEST_F(TextInsertionTest, BlankFinalTextEndsIdleWithTheNoSpeechError)
{
    focusField(QString());
    startFinalizing();
    commit(QStringLiteral(" \n "));
    EXPECT_EQ(states(), QStringList{QStringLiteral("Idle")});
    EXPECT_EQ(errors(), QStringList{QStringLiteral("未检测到语音，请靠近麦克风重试")});
    EXPECT_FALSE(indicators.calls.contains(QStringLiteral("setPhase committing")));
}

TEST_F(TextInsertionTest, CommitOutsideFinalizingOnlyLogs)
{
    focusField(QString());
    startFinalizing();
    commit(QStringLiteral("one"));
    events.clear();
    commit(QStringLiteral("two"));
    EXPECT_EQ(withoutDebug(), QStringList{QStringLiteral("log: commit: 忽略非 finalizing 的提交 (state=Committed)")});
}

}  // namespace
}  // namespace parlendo
