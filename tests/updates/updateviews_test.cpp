// The views over the checker: the phase tables, the percentage, the release notes' inline Markdown,
// and the QML sheet, overlay and what's-new sheet loaded offscreen against a real checker.
#include "app/symbolicons.h"
#include "settings/localizer.h"
#include "updatecheckertest.h"
#include "updateviewsengine.h"
#include "updates/inlinemarkdown.h"
#include "updates/qmlmodule.h"
#include "updates/updateviewmodel.h"
#include "updates/whatsnewmodel.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextDocument>

namespace parlendo::test {
namespace {

// Tests what the update views show, from the conversion of the notes' text up to the buttons of
// the loaded QML. The two plain tests call conversion functions directly; the fixture's tests put
// a view model over a real checker or a defaults store, and several load a QML sheet on that
// model. There control runs in a circle: a test presses a QML button, the model passes the action
// on, and the new state comes back as texts, colours and buttons. Loaded items belong to the
// fixture while the models are locals of a test, so a test drops its items before its model goes.
TEST(InlineMarkdown, RendersInlineSpansAndKeepsEverythingElseAsWritten)
{
    struct Case {
        const char *name;
        QString markdown;
        QString html;
    };
    const Case cases[] = {
        {"emphasis and strong", "a *b* __c__", "a <i>b</i> <b>c</b>"},
        {"code keeps its text", "`<x> *y*`", "<code>&lt;x&gt; *y*</code>"},
        {"the notes' own markup is escaped", "<script>alert(1)</script> & \"q\"",
         "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;"},
        {"an http link", "[site](https://example.com/a?b=1&c=2)",
         "<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>"},
        {"other links show their label only", "[run](javascript:run) [f](file:///etc/passwd)", "run f"},
        {"line breaks and blank lines stay", "one\n\n- two", "one<br><br>- two"},
        {"runs of blanks stay", "a  b", "a &nbsp;b"},
        {"snake_case is no emphasis", "snake_case_name", "snake_case_name"},
        {"unclosed markers stay", "2 * 3 and *x", "2 * 3 and *x"},
        {"escapes", "\\*not\\*", "*not*"},
        {"a heading is not read", "# Title", "# Title"},
        {"nested spans", "*a __b__ c*", "<i>a <b>b</b> c</i>"},
        {"a closer after a blank does not close", "*a *b*", "<i>a *b</i>"},
        {"an emphasised link label", "[*x*](https://e.com)", "<a href=\"https://e.com\"><i>x</i></a>"},
        {"a span ends inside its parent", "[a *b](https://e.com) c*", "<a href=\"https://e.com\">a *b</a> c*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inlineMarkdownToHtml(c.markdown), c.html);
    }
    // The round trip through Qt's rich text gives the notes back as written. A run of blanks comes
    // out as a blank and &nbsp;, which toPlainText turns back into two blanks, and the <br> tags
    // become newlines again.
    QTextDocument document;
    document.setHtml(inlineMarkdownToHtml("one\n\n- two  three"));
    EXPECT_EQ(document.toPlainText(), "one\n\n- two  three");
}

// Adds a QML engine and helpers for finding and pressing items to the checker fixture. The engine
// uses the settings of the base fixture, so it is built after the base's SetUp and dropped before
// its TearDown.
class ViewTest : public UpdateCheckerTest {
protected:
    void SetUp() override
    {
        UpdateCheckerTest::SetUp();
        views = std::make_unique<UpdateViewsEngine>(*settings, localizer);
    }
    void TearDown() override
    {
        // The order matters: the QML objects live in the engine, and the engine reads settings and
        // localizer, so whatever depends on something else goes first.
        m_objects.clear();
        views.reset();
        UpdateCheckerTest::TearDown();
    }

    // Creates a view with `model` and the `extra` properties already set when its bindings first
    // run. The fixture keeps ownership, and the returned pointer is good until m_objects is
    // cleared. It is null when creation fails or the root is no QQuickItem, so callers assert on
    // it.
    QQuickItem *load(const QString &file, QObject *model, QVariantMap extra = {})
    {
        QQmlComponent component(&views->engine, updatesQml(file));
        extra.insert("model", QVariant::fromValue(model));
        QObject *object = component.createWithInitialProperties(extra);
        EXPECT_TRUE(object) << component.errorString().toStdString();
        m_objects.emplace_back(object);
        return qobject_cast<QQuickItem *>(object);
    }
    // Every item of the visual tree, in order (delegates of a Repeater are not QObject children).
    static QList<QQuickItem *> items(QQuickItem *root)
    {
        // A parent comes before its children, and siblings keep the order of childItems. The
        // button lists compared in the tests rest on this order.
        QList<QQuickItem *> all{root};
        for (QQuickItem *child : root->childItems())
            all += items(child);
        return all;
    }
    // The first item with this object name, or null. Names that occur twice give the one earlier
    // in the tree.
    static QQuickItem *item(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *candidate : items(root)) {
            if (candidate->objectName() == name)
                return candidate;
        }
        return nullptr;
    }
    static QStringList actions(QQuickItem *root)
    {
        QStringList names;
        for (QQuickItem *candidate : items(root)) {
            // isVisible also takes hidden ancestors into account, so a button in a hidden row does
            // not count. mid(7) cuts off "action-": "action-download" gives "download".
            if (candidate->objectName().startsWith("action-") && candidate->isVisible())
                names << candidate->objectName().mid(7);
        }
        return names;
    }
    static void press(QQuickItem *root, const QString &action)
    {
        QQuickItem *button = item(root, "action-" + action);
        ASSERT_TRUE(button) << action.toStdString();
        // Emits the button's clicked signal directly, with no mouse event. Position, visibility
        // and the enabled state are not tested by this, which is why the tests compare actions()
        // separately.
        QMetaObject::invokeMethod(button, "clicked");
    }

    // Declared before the engine that refers to it, so it is also destroyed after it.
    Localizer localizer{AppSupportedLocale::en};
    std::unique_ptr<UpdateViewsEngine> views;
    std::vector<std::unique_ptr<QObject>> m_objects;
};

TEST_F(ViewTest, EachPhaseShowsItsButtonsAndTheyCallTheChecker)
{
    // The model takes a reference to the checker, so the checker has to exist first.
    makeChecker();
    UpdateViewModel model(*checker, localizer, UpdateViewModel::Style::sheet);
    QSignalSpy dismissed(&model, &UpdateViewModel::dismissRequested);
    QQuickItem *sheet = load("UpdateSheet.qml", &model);
    ASSERT_TRUE(sheet);

    runCheck(answer("1.2.0", "/d/Parlendo.zip?token=1", "**new**"));
    EXPECT_EQ(actions(sheet), (QStringList{"download", "dismiss"}));
    EXPECT_EQ(item(sheet, "title")->property("text"), "New Version Available");
    EXPECT_EQ(item(sheet, "versionBadge")->property("text"), "v1.2.0");
    press(sheet, "dismiss");
    // Dismissing asks for the sheet to close and leaves the checker idle. The release is still
    // known to it, as the download pressed further down shows.
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(checker->phase().is(AppUpdatePhase::Kind::idle));

    // failed: the server's HTML error body is shown as text
    server.serveBytes("/d/Parlendo.zip", "<h1>Bad <b>Gateway</b></h1>", "text/html");
    // 64 bytes is the length of an Ed25519 signature, so this one has the right size without being
    // a valid signature of anything.
    server.serveBytes("/d/Parlendo.zip.sig", QByteArray(64, 's').toBase64());
    press(sheet, "download");
    // phaseChanged may also come while the download goes on, so the phase is looked at again after
    // each signal. No event runs between that look and the new spy, so no signal slips through.
    // Ten seconds without one fail the test.
    while (checker->phase().is(AppUpdatePhase::Kind::downloading))
        ASSERT_TRUE(QSignalSpy(checker.get(), &AppUpdateChecker::phaseChanged).wait(10000));
    QQuickItem *failure = item(sheet, "failureMessage");
    // The served body is 27 bytes long. Its tags have to show up literally, which the PlainText
    // format below ensures: with automatic format detection the label could render them as a
    // heading.
    EXPECT_EQ(failure->property("text").toString(), "下载内容异常 (27 bytes): <h1>Bad <b>Gateway</b></h1>");
    EXPECT_EQ(failure->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(model.badgeTone(), "red");
    EXPECT_EQ(actions(sheet), (QStringList{"download", "browser", "dismiss"}));
    press(sheet, "browser");
    EXPECT_EQ(openedUrls.size(), 1);

    // downloaded, then installing
    const QString zip = path("served.zip");
    // The same path now serves a real archive with a matching signature, so the retry from the
    // failed phase can succeed.
    ASSERT_TRUE(writeZip(zip, appTreeEntries("app", "1.2.0")));
    serveArchive("/d/Parlendo.zip", readFile(zip), signPrehashed(zip, keys.secretKey).toBase64());
    press(sheet, "download");
    // Checked with no event loop in between: the press itself has already moved the checker to
    // downloading.
    EXPECT_EQ(actions(sheet), QStringList{"cancel"});
    while (checker->phase().is(AppUpdatePhase::Kind::downloading))
        ASSERT_TRUE(QSignalSpy(checker.get(), &AppUpdateChecker::phaseChanged).wait(10000));
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    EXPECT_EQ(model.badgeTone(), "green");
    EXPECT_EQ(actions(sheet), (QStringList{"install", "dismiss"}));
    press(sheet, "install");
    EXPECT_EQ(started.size(), 1);
    // Once installing there is nothing left to press, not even a cancel.
    EXPECT_TRUE(actions(sheet).isEmpty());
    EXPECT_EQ(item(sheet, "title")->property("text"), "Installing Update");
    // The sheet is bound to the local model, which is destroyed at the end of this body and so
    // before TearDown runs.
    m_objects.clear();
}

TEST_F(ViewTest, TheOverlayHasNoWayToCloseAndDisablesWhatItCovers)
{
    AppUpdateChecker::Options o = options();
    o.publicKey.clear();  // a download then fails at once
    makeChecker(o);
    UpdateViewModel model(*checker, localizer, UpdateViewModel::Style::overlay);
    // Stands for the app's content under the overlay. The overlay holds a pointer to it, so it too
    // has to live until the objects are cleared below.
    QQuickItem content;
    QQuickItem *overlay = load("ForceUpdateOverlay.qml", &model, {{"covered", QVariant::fromValue(&content)}});
    ASSERT_TRUE(overlay);
    // Loading the overlay is enough to disable the content; no check has run yet.
    EXPECT_FALSE(content.isEnabled());
    runCheck(answer("1.2.0", "/d/x.zip", "notes", true));
    EXPECT_EQ(actions(overlay), QStringList{"download"});
    EXPECT_TRUE(model.showNotes());
    checker->downloadUpdate();  // the sheet's retry and browser, no close
    EXPECT_EQ(actions(overlay), (QStringList{"download", "browser"}));
    EXPECT_EQ(model.badgeTone(), "accent");
    EXPECT_FALSE(model.showNotes());
    // The sheet's action name is ignored by the overlay model: the phase stays failed instead of
    // going back to idle as it does after the sheet's dismiss.
    model.trigger("dismiss");  // no such action here
    EXPECT_TRUE(checker->phase().is(AppUpdatePhase::Kind::failed));
    m_objects.clear();
}

TEST_F(ViewTest, TheNotesAreConvertedOnceForEachReleaseNotAtEveryProgressStep)
{
    makeChecker();
    UpdateViewModel model(*checker, localizer, UpdateViewModel::Style::sheet);
    QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
    // Noise does not compress, so the zip stays above 200 kB. Sent in pieces of 16 kB with 5 ms
    // between them, that makes more than twelve pieces, enough for the count of changes below.
    entries.append(ZipEntry::file("app/share/big.bin", noise(200 * 1024)));
    const QString zip = path("big.zip");
    ASSERT_TRUE(writeZip(zip, entries));
    server.serveSlowBody("/d/big.zip", readFile(zip), 16 * 1024, std::chrono::milliseconds(5));
    server.serveBytes("/d/big.zip.sig", signPrehashed(zip, keys.secretKey).toBase64());
    runCheck(answer("1.2.0", "/d/big.zip", "**new** and *more*"));
    const QString converted = model.notesHtml();
    EXPECT_EQ(converted, "<b>new</b> and <i>more</i>");

    QSignalSpy notes(&model, &UpdateViewModel::notesChanged);
    QSignalSpy changes(&model, &UpdateViewModel::changed);
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    EXPECT_GT(changes.count(), 3);
    EXPECT_EQ(notes.count(), 0);
    // Compares buffer addresses, not text. `converted` shares the model's buffer and keeps it
    // alive, so a second conversion could not land at the same address by chance.
    EXPECT_EQ(model.notesHtml().constData(), converted.constData());  // the very same text, not made again

    // A new release with new notes gives exactly one notesChanged, which also shows that the spy
    // that counted zero above works.
    runCheck(answer("1.3.0", "/d/big.zip", "`next`"));
    EXPECT_EQ(notes.count(), 1);
    EXPECT_EQ(model.notesHtml(), "<code>next</code>");
}

// The symbols come from C++ tables, which the scan of the views' sources does not see.
TEST_F(ViewTest, EverySymbolOfThePhasesAndFeaturesHasAnIcon)
{
    AppUpdateChecker::Options o = options();
    o.publicKey.clear();  // a download then fails at once
    makeChecker(o);
    UpdateViewModel model(*checker, localizer, UpdateViewModel::Style::sheet);
    QStringList symbols;
    // buttonRows is a list of rows and each row a list of maps, hence the two loops. Appending
    // lets the lambda run once per state.
    const auto collect = [&] {
        symbols << model.headerSymbol();
        for (const QVariant &row : model.buttonRows())
            for (const QVariant &button : row.toList())
                symbols << button.toMap().value("symbol").toString();
    };
    collect();
    checker->downloadUpdate();
    collect();
    // Neither collect waits for a transfer, so states such as downloaded and installing are not
    // reached. These names are added by hand so that they are looked up as well.
    symbols << "arrow.right"
            << "arrow.clockwise"
            << "exclamationmark.triangle.fill"
            << "checkmark.circle.fill"
            << "arrow.down.circle.fill"
            << "gear.circle.fill"
            << "arrow.clockwise.circle.fill";
    WhatsNewModel whatsNew(store, localizer);
    for (int row = 0; row < whatsNew.rowCount(); ++row)
        symbols << whatsNew.data(whatsNew.index(row), WhatsNewModel::IconRole).toString();
    // An empty symbol stands for no icon and has no file to look up.
    symbols.removeAll(QString());
    for (const QString &symbol : symbols)
        EXPECT_TRUE(symbolIconFile(symbol)) << symbol.toStdString();
}

TEST(UpdateViewModel, PercentageIsCutNotRounded)
{
    // 0.999 is the case that matters: rounding would show 100% before the download is complete.
    // 0.355 is 35.5 percent and gives "35%".
    for (auto [progress, text] : {std::pair{0.999, "99%"}, {1.0, "100%"}, {0.0, "0%"}, {0.355, "35%"}}) {
        SCOPED_TRACE(progress);
        EXPECT_EQ(UpdateViewModel::percentFigure(progress), text);
    }
}

TEST_F(ViewTest, ContinueStoresTheReleaseAndAsksToClose)
{
    WhatsNewModel model(store, localizer);
    QSignalSpy dismissed(&model, &WhatsNewModel::dismissRequested);
    QQuickItem *sheet = load("WhatsNewSheet.qml", &model);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.versionLine(), "v1.0.1");
    EXPECT_EQ(model.data(model.index(0), WhatsNewModel::IconRole), "sparkles");
    // One click has to do both things checked below: store the version and ask for the sheet to
    // close. The version stored is then no longer older than the release, so nothing is due.
    QMetaObject::invokeMethod(item(sheet, "continue"), "clicked");
    EXPECT_EQ(store.object(WhatsNewRelease::kLastShownKey), QVariant("1.0.1"));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(WhatsNewRelease::hasReleaseToShow(store));
    m_objects.clear();
}

// A screen reader presses the button through its accessibility action; that press reported
// success and did nothing.
TEST_F(ViewTest, ContinuePressedByAScreenReaderActsLikeAClick)
{
    WhatsNewModel model(store, localizer);
    QSignalSpy dismissed(&model, &WhatsNewModel::dismissRequested);
    QQuickItem *sheet = load("WhatsNewSheet.qml", &model);
    ASSERT_TRUE(sheet);
    // The interface belongs to Qt's accessibility cache and is not deleted here. It is null for an
    // item without accessibility support, which the next line catches before it is used.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(item(sheet, "continue"));
    ASSERT_TRUE(button && button->actionInterface());
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), model.continueText());
    // Goes through the accessible press action and not the clicked signal, so a button that merely
    // handles clicks would fail the two checks that follow.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(store.object(WhatsNewRelease::kLastShownKey), QVariant("1.0.1"));
    EXPECT_EQ(dismissed.count(), 1);
    m_objects.clear();
}

}  // namespace
}  // namespace parlendo::test
