// The voice-input and debug-log pages as QML, offscreen, inside the real page host: the
// composer's focus requests, plain-text pastes, the caret, the primary button while the session
// finalises, leaving and coming back, the debug log's count, and which animations run.
#include "pageharness.h"
#include "voiceinput/debuglogpagemodel.h"
#include "voiceinput/pulsebarsdriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using test::PageHarness;

class VoiceInputPageTest : public ::testing::Test, protected PageHarness {
protected:
    void SetUp() override
    {
        // load() returns an empty text on success. A fatal failure in SetUp keeps the test body
        // from running, which matters because page() reads through the host pointer that load()
        // sets.
        ASSERT_EQ(load(), QString());
        mainModel.selectItem(SidebarItem::voiceInput);
        ASSERT_NE(voiceModel(), nullptr);
    }

    // Looked up at each call, since the page on show changes with the selected item; a pointer
    // kept across a change of page could dangle.
    QQuickItem *editor() const { return item("composerArea"); }
    QString editorText() const { return editor()->property("text").toString(); }
    int caret() const { return editor()->property("cursorPosition").toInt(); }
    // Emits the button's signal directly, without a mouse event, so it also works in a window that
    // was never shown. A failed ASSERT here leaves this helper but not the test that called it.
    void click(const char *button) { ASSERT_TRUE(QMetaObject::invokeMethod(item(button), "clicked")); }
};

TEST_F(VoiceInputPageTest, FocusCookieSequenceTakesTheFocusOncePerNewValue)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The page as made with cookie 5: the bridge takes 5 as handled.
    QQmlComponent component(&engine);
    // Made apart from the page, so that the test alone sets the cookie and no page model changes
    // it in between.
    component.setData(R"(
        import QtQuick
        import ParlendoAi.VoiceInput
        ComposerTextView { width: 300; height: 200; focusCookie: 5 }
    )",
                      QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // Setting the parent item gives a place in the scene but no ownership, so the pointer deletes
    // the composer, and does so before the component and the window go.
    std::unique_ptr<QQuickItem> composer(qobject_cast<QQuickItem *>(component.create()));
    composer->setParentItem(window.contentItem());
    auto *area = composer->findChild<QQuickItem *>(QStringLiteral("composerArea"));
    // Gives a deferred focus request the chance to run; without this the check would pass merely
    // because it came too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(area->hasActiveFocus());

    composer->setProperty("focusCookie", 6);
    EXPECT_FALSE(area->hasActiveFocus()) << "the focus moves after the update, not inside it";
    QCoreApplication::processEvents();
    EXPECT_TRUE(area->hasActiveFocus());

    // Takes the focus away by hand, so that a repeated request would be visible.
    area->setFocus(false);
    composer->setProperty("focusCookie", 6);
    QCoreApplication::processEvents();
    EXPECT_FALSE(area->hasActiveFocus()) << "the same cookie asks nothing again";

    // Out of any window the request is dropped, and 7 counts as handled.
    composer->setParentItem(nullptr);
    // The request is made and its turn passes while the composer has no window. Putting it back
    // must not replay the request, or the focus would jump long after the press.
    composer->setProperty("focusCookie", 7);
    QCoreApplication::processEvents();
    composer->setParentItem(window.contentItem());
    QCoreApplication::processEvents();
    EXPECT_FALSE(area->hasActiveFocus());
}

TEST_F(VoiceInputPageTest, TheComposerIsMadeWithoutTakingTheFocusAndTheStartButtonGivesItTheFocus)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor()->hasActiveFocus());
    // Two queues are at work: the focus moves on Qt's event loop, while the session start waits in
    // the virtual scheduler. That lets the test see the moment when the composer has the focus and
    // the session has not begun.
    click("primaryButton");
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor()->hasActiveFocus());
    EXPECT_FALSE(sessionLog.contains(QStringLiteral("manual: startSession()")));
    scheduler.runDue();
    EXPECT_EQ(sessionLog.constFirst(), QStringLiteral("manual: startSession()"));
}

TEST_F(VoiceInputPageTest, PastingStyledTextInsertsPlainText)
{
    // Offers both HTML and plain text, as a styled source does. The clipboard takes ownership of
    // the object.
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>bold</b> <i>words</i>"));
    mime->setText(QStringLiteral("bold words"));
    // The application's own clipboard, not the fake one, because the editor's built-in paste reads
    // from there.
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(QMetaObject::invokeMethod(editor(), "paste"));
    EXPECT_EQ(editorText(), QStringLiteral("bold words"));
    EXPECT_EQ(voiceModel()->composedText(), QStringLiteral("bold words"));
    EXPECT_EQ(editor()->property("textFormat").toInt(), 0);  // TextEdit.PlainText
    // The paste is one undo step, and the model follows the editor back to empty.
    ASSERT_TRUE(QMetaObject::invokeMethod(editor(), "undo"));
    EXPECT_EQ(voiceModel()->composedText(), QString());
}

TEST_F(VoiceInputPageTest, TheCaretGoesToTheEndAfterAnAppendAndTo0AfterClear)
{
    mainModel.handleFinalText(QStringLiteral("Hello"));
    EXPECT_EQ(editorText(), QStringLiteral("Hello"));
    mainModel.handleFinalText(QStringLiteral(u"世界 👍🏽"));
    EXPECT_EQ(editorText(), QStringLiteral(u"Hello 世界 👍🏽"));
    // The caret and the counter use different units. "Hello 世界 👍🏽" has 13 UTF-16 units, as the
    // emoji takes 4, so the caret stands at 13 while the label says 10 characters.
    EXPECT_EQ(caret(), editorText().size()) << "UTF-16 units";
    EXPECT_EQ(item("charCount")->property("text").toString(), QStringLiteral("10 chars"));
    click("clearButton");
    EXPECT_EQ(editorText(), QString());
    EXPECT_EQ(caret(), 0);
}

TEST_F(VoiceInputPageTest, ThePrimaryButtonWhileFinalizingOnlyLogs)
{
    // The controller and the main model are set separately, since the harness passes just the log
    // lines from one to the other. The page takes its state from the main model, and the press
    // goes to the controller.
    driveControllerToFinalizing();
    mainModel.handleStateChange(QStringLiteral("Finalizing"));
    mainModel.handleFinalText(QStringLiteral("kept"));
    // Drops the lines logged on the way to Finalizing, so the list below holds nothing but what
    // the press caused.
    sessionLog.clear();
    click("primaryButton");
    // Would run a start if the press had queued one; Finalizing counts as active, so the press is
    // a stop.
    scheduler.runDue();
    EXPECT_EQ(sessionLog, (QStringList{QStringLiteral("manual: finishSession()"),
                                       QStringLiteral("manual: ignored (state=Finalizing)")}));
    EXPECT_EQ(voiceModel()->composedText(), QStringLiteral("kept"));
    EXPECT_EQ(voiceModel()->composerFocusCookie(), 0);
    EXPECT_EQ(item("primaryButton")->property("symbol").toString(), QStringLiteral("stop.fill"));
}

TEST_F(VoiceInputPageTest, LeavingThePageAndComingBackShowsAnEmptyComposer)
{
    mainModel.handleFinalText(QStringLiteral("draft"));
    EXPECT_EQ(editorText(), QStringLiteral("draft"));
    pages.voiceInputPageAppeared();  // levels flow while shown
    audio.deliverLevel(0.3f);
    mainModel.selectItem(SidebarItem::dashboard);
    audio.deliverLevel(0.4f);  // the level callback does nothing now
    // The main model still holds "draft" as its final text at this point. The page must not merge
    // it on return, or a left draft would come back by itself.
    mainModel.selectItem(SidebarItem::voiceInput);
    EXPECT_EQ(editorText(), QString());
    EXPECT_TRUE(item("placeholder")->isVisible());
    EXPECT_EQ(voiceModel()->audioRms(), 0.f);
    mainModel.handleFinalText(QStringLiteral("draft"));  // unchanged final text: no merge
    EXPECT_EQ(editorText(), QString());
}

TEST_F(VoiceInputPageTest, AnimationsRunOnlyWhileTheirStateAsksForThem)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lambdas, so that each check reads the current value from the page on show.
    const auto driver = [&] { return page()->findChild<PulseBarsDriver *>(); };
    const auto shimmer = [&] { return item("activityLine")->property("animating").toBool(); };
    const auto ring = [&] { return item("statusDot")->property("animating").toBool(); };
    EXPECT_FALSE(driver()->isTicking());
    EXPECT_FALSE(shimmer());
    EXPECT_FALSE(ring());

    // Armed pulses the ring alone. The bars need Recording, and the shimmer needs interim text as
    // well.
    mainModel.handleStateChange(QStringLiteral("Armed"));
    EXPECT_TRUE(ring());
    EXPECT_FALSE(driver()->isTicking()) << "bars move only while recording";
    mainModel.handleStateChange(QStringLiteral("Recording"));
    EXPECT_TRUE(driver()->isTicking());
    EXPECT_FALSE(shimmer());
    mainModel.handleInterimText(QStringLiteral("hel"));
    EXPECT_TRUE(shimmer());

    // The interim text "hel" is not cleared first, so the change of state alone has to stop all
    // three.
    mainModel.handleStateChange(QStringLiteral("Idle"));
    EXPECT_FALSE(driver()->isTicking());
    EXPECT_FALSE(shimmer());
    EXPECT_FALSE(ring());
}

TEST_F(VoiceInputPageTest, TheErrorCardShowsTheWholeError)
{
    EXPECT_FALSE(item("errorCard")->isVisible());
    // 30 times 18 characters make 540, enough to wrap past two lines. The line count and the
    // truncated flag together show that the card grows instead of cutting the text off.
    const QString error = QString(QStringLiteral("a long error text ")).repeated(30);
    mainModel.handleError(error);
    EXPECT_TRUE(item("errorCard")->isVisible());
    auto *text = item("errorText");
    EXPECT_EQ(text->property("text").toString(), error);
    EXPECT_GT(text->property("lineCount").toInt(), 2);
    EXPECT_FALSE(text->property("truncated").toBool());
}

class DebugLogsPageTest : public ::testing::Test, protected PageHarness {
protected:
    void SetUp() override
    {
        ASSERT_EQ(load(), QString());
        mainModel.selectItem(SidebarItem::debugLogs);
    }
    QString countText() const { return item("countText")->property("text").toString(); }
};

TEST_F(DebugLogsPageTest, TheCountReplacesEveryPlaceholder)
{
    // Nothing has started the controller, so the log is empty and the count shows just the lines
    // added below.
    EXPECT_EQ(countText(), QStringLiteral("0 lines"));
    mainModel.appendDebugLog(QStringLiteral("one"));
    mainModel.appendDebugLog(QStringLiteral("two"));
    auto *model = page()->findChild<DebugLogPageModel *>();
    // The lines are already in when the format changes, so the text must be worked out again
    // without a new line arriving.
    model->setCountFormat(QStringLiteral("%d shown of %d"));
    EXPECT_EQ(countText(), QStringLiteral("2 shown of 2"));
    // A format without a placeholder is shown as it stands.
    model->setCountFormat(QStringLiteral("Lines"));
    EXPECT_EQ(countText(), QStringLiteral("Lines"));
}

TEST_F(DebugLogsPageTest, ButtonsCopyAndEmptyTheClipboard)
{
    for (const char *line : {"a", "b", "c"})
        mainModel.appendDebugLog(QLatin1String(line));
    ASSERT_TRUE(QMetaObject::invokeMethod(item("copyAllButton"), "clicked"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("a\nb\nc"));
    // The voice-input page has a button of the same name; item() searches the page on show, so
    // this is the debug log's. It empties the clipboard and leaves the three lines in the log.
    ASSERT_TRUE(QMetaObject::invokeMethod(item("clearButton"), "clicked"));
    EXPECT_EQ(clipboard.text(), QString());
    EXPECT_EQ(mainModel.debugLog()->lines().size(), 3);
}

}  // namespace
}  // namespace parlendo
