// The dialogs the services open, on a real X display: they return before any button is pressed
// and answer through their callback once one is.
#include "graphharness.h"
#include "hub/hubbase.h"
#include "loopbackhttpserver.h"
#include "recognition/speechmodeldownloader.h"
#include "session/context/appnotifier.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "referenceimage.h"
#include "settings/themecolors.h"
#include "ui/qtaccessibilityguide.h"
#include "ui/qtmodelmissingalert.h"
#include "ui/messageboxes.h"
#include "ui/qtspeechmodelalert.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace parlendo::test {
namespace {

// The button with `text` of the one dialog on screen, once it is shown.
QPushButton *shownButton(const QString &text)
{
    // Stays null if no such button shows up within 10 seconds, so callers check the result before
    // they use it.
    QPushButton *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // topLevelWidgets() also lists hidden windows. Skipping those keeps a dialog that was
            // closed but not yet deleted from offering its old button.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->isVisible()) {
                    for (QPushButton *button : window->findChildren<QPushButton *>()) {
                        if (button->text() == text)
                            found = button;
                    }
                }
            }
            // qWaitFor() processes events between its calls of this test, which is what lets a
            // dialog that was just opened come on screen.
            return found != nullptr;
        },
        10'000);
    return found;
}

TEST(SpeechModelAlertTest, OpenReturnsAtOnceAndTheButtonDismissesOnce)
{
    QtSpeechModelAlert alert;
    int dismissed = 0;
    // The three texts are the title, the message and the label of the single button.
    alert.open({QStringLiteral("需要下载 Apple 语音模型"), QStringLiteral("…"), QStringLiteral("好的")},
               [&dismissed] { ++dismissed; });
    // No event has run since open(), so a count other than 0 could come only from open() itself.
    EXPECT_EQ(dismissed, 0) << "open() returned before any button was pressed";
    QPushButton *ok = shownButton(QStringLiteral("好的"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_EQ(dismissed, 1);
    // Lets through whatever the click left queued. Closing the dialog must not run the callback a
    // second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissed, 1);
}

// One kind of alert: opens an alert whose accepting button reads `accept`; its caller hears
// "accepted", "rejected" or "dismissed".
struct AlertKind {
    const char *name;
    // Hides the different signatures of the three alerts behind one, so that the same steps can
    // run on each of them.
    std::function<void(const QString &accept, std::function<void(QString)> heard)> open;
    QString dismissal;  // what a caller hears when the alert goes away unanswered
    // What the caller hears after the accepting button. It equals `dismissal` for the speech model
    // alert, whose callback takes no argument and so cannot tell the two apart.
    QString acceptance;
};

// Each alert object shows one dialog at a time. Opening another ends the first, and its caller
// must be answered then, once, and never hear the answer meant for the second.
TEST(ReplacedAlertTest, ASecondAlertAnswersTheFirstCallerBeforeItShows)
{
    FakeAccessibility accessibility;
    QtAccessibilityGuide guide(accessibility);
    QtModelMissingAlert modelAlert;
    QtSpeechModelAlert speechAlert;
    // Turns the bool that two of the alerts report into the word the test compares. `heard` is
    // copied into the returned callback, which may run long after this call.
    const auto yesNo = [](std::function<void(QString)> heard) {
        return [heard](bool accepted) { heard(accepted ? QStringLiteral("accepted") : QStringLiteral("rejected")); };
    };
    // The lambdas refer to the alert objects above, so the list must not outlive them.
    const QList<AlertKind> kinds{
        {"accessibility guide",
         [&](const QString &accept, std::function<void(QString)> heard) {
             guide.openAlert({QStringLiteral("Title"), QStringLiteral("…"), accept, QStringLiteral("Later")},
                             yesNo(std::move(heard)));
         },
         QStringLiteral("rejected"), QStringLiteral("accepted")},
        {"model missing",
         [&](const QString &accept, std::function<void(QString)> heard) {
             modelAlert.open({QStringLiteral("Title"), QStringLiteral("…"), accept, QStringLiteral("Later")},
                             yesNo(std::move(heard)));
         },
         QStringLiteral("rejected"), QStringLiteral("accepted")},
        {"speech model",
         [&](const QString &accept, std::function<void(QString)> heard) {
             // This alert has one button and no "Later", so `accept` is its last text.
             speechAlert.open({QStringLiteral("Title"), QStringLiteral("…"), accept},
                              [heard] { heard(QStringLiteral("dismissed")); });
         },
         QStringLiteral("dismissed"), QStringLiteral("dismissed")},
    };
    // For the "model missing" kind, `first` holds "rejected" as soon as the second alert is
    // opened, and `second` holds "accepted" after the click; neither list may grow beyond that one
    // entry.
    for (const AlertKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QStringList first;
        QStringList second;
        kind.open(QStringLiteral("First"), [&first](const QString &answer) { first << answer; });
        // The first alert has to be on screen before it is replaced; otherwise the test would
        // cover one that was never shown.
        ASSERT_NE(shownButton(QStringLiteral("First")), nullptr);
        kind.open(QStringLiteral("Second"), [&second](const QString &answer) { second << answer; });
        // Compared before any event is processed, so the first caller has to be answered inside
        // the second open().
        EXPECT_EQ(first, QStringList{kind.dismissal}) << "answered before the second shows";
        QPushButton *button = shownButton(QStringLiteral("Second"));
        ASSERT_NE(button, nullptr);
        button->click();
        // A late signal from the replaced dialog would be delivered here and add a second entry to
        // `first`.
        QCoreApplication::processEvents();
        EXPECT_EQ(first, QStringList{kind.dismissal}) << "the first caller hears once";
        EXPECT_EQ(second, QStringList{kind.acceptance});
    }
}

// The panel says what its button does, switching the desktop's accessibility on, and draws with
// the app's theme in either appearance.
TEST_F(GraphTest, TheAccessibilityGuidePanelOffersToSwitchAccessibilityOnInTheAppsTheme)
{
    build();
    ASRSettings &settings = graph->settings();
    ThemeColors colors(settings);
    struct Case {
        const char *locale;
        AppearanceMode appearance;
        const char *button;
    };
    const Case cases[] = {
        {"en", AppearanceMode::light, "Turn On Accessibility"},
        {"en", AppearanceMode::dark, "Turn On Accessibility"},
        {"zh-Hans", AppearanceMode::light, "开启辅助功能"},
        {"zh-Hans", AppearanceMode::dark, "开启辅助功能"},
    };
    for (const Case &c : cases) {
        // The name tells the cases apart in a failure and also picks the reference image:
        // "zh-Hans" in the dark appearance gives "accessibility-guide-zh-Hans-dark".
        const QString name = QStringLiteral("accessibility-guide-%1-%2")
                                 .arg(QLatin1String(c.locale),
                                      c.appearance == AppearanceMode::dark ? QStringLiteral("dark")
                                                                           : QStringLiteral("light"));
        SCOPED_TRACE(name.toStdString());
        settings.setAppearance(c.appearance);
        // New in each round, so its count of requests starts afresh and the check for exactly 1
        // holds in every case.
        FakeAccessibility accessibility;
        QtAccessibilityGuide guide(accessibility);
        // Theme and locale are set before showPanel(), so the panel is already in its final look
        // and language when it is first drawn. `colors` is declared outside the loop and outlives
        // each guide that uses it.
        guide.useTheme(&colors);
        guide.setLocaleIdentifier(QString::fromLatin1(c.locale));
        guide.showPanel(QRect(400, 200, 32, 32));
        QPushButton *button = shownButton(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr);
        QWidget *panel = button->window();
        // The picture is taken only once the window is exposed on the display.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        for (QLabel *label : panel->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("system settings"))) << qPrintable(label->text());
        // Taken before the click, since the click disables the button and shows the status label,
        // and the picture would then differ.
        test::expectMatchesReference(panel->grab().toImage(), name);

        button->click();
        EXPECT_EQ(accessibility.enableRequests(), 1);
        // With the button disabled, a second press cannot send another request.
        EXPECT_FALSE(button->isEnabled());
        // The label is looked up by its object name, "status", because its text depends on the
        // language.
        auto *status = panel->findChild<QLabel *>(QStringLiteral("status"));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isVisible());
        // shownButton() goes by text alone, and the light and dark cases of a language share
        // theirs, so no panel may stay on screen into the next round.
        guide.closePanel();
    }
}

class ModelMissingAlertTest : public GraphTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hub.isListening());
        setHubMainSiteBaseURL(hub.baseUrl().toString());
        // The chosen host is set as well as the main site, so a choice made earlier cannot lead
        // the download elsewhere.
        setSelectedHubBaseURL(hub.baseUrl().toString());
    }
    void TearDown() override
    {
        // These addresses are global and outlast the fixture. Left in place, they would send later
        // tests to a server that is gone.
        setSelectedHubBaseURL({});
        setHubMainSiteBaseURL({});
    }
    LoopbackHttpServer hub;  // answers 404: the download fails after its first request
};

TEST_F(ModelMissingAlertTest, DownloadButtonStartsTheDownloadOnce)
{
    // Puts the real dialog into the graph, so the button is pressed on screen and its answer takes
    // the way it takes in the app.
    build(std::make_unique<QtModelMissingAlert>());
    // The button is found by its English text, so the language must be set before the alert opens.
    graph->settings().setInterfaceLanguage(AppInterfaceLanguage::english);
    // Both spies are made before dictate(), so a signal sent during that call is counted too.
    QSignalSpy navigate(&graph->notifier(), &AppNotifier::navigateToModelManager);
    QSignalSpy idle(&ends, &SessionEnds::idle);
    dictate(ASRProviderType::senseVoice);  // without its model files
    // The session may already have ended inside dictate(). wait() sees only signals still to come,
    // so the count is looked at first.
    ASSERT_TRUE(idle.count() > 0 || idle.wait(10'000));

    QPushButton *download = shownButton(QStringLiteral("Download Now"));
    ASSERT_NE(download, nullptr) << "the alert opens after the session ended";
    EXPECT_EQ(graph->controller().state(), VoiceSessionState::idle);
    EXPECT_TRUE(hub.requests().isEmpty()) << "nothing starts before the button";
    download->click();
    // The downloader is shared by the whole process. It has to be busy as soon as click() returns,
    // with no event processed in between.
    EXPECT_TRUE(SenseVoiceDownloader::shared().isDownloading());
    // Waiting for the end gives the request count its final value and leaves the shared downloader
    // idle for later tests.
    EXPECT_TRUE(QTest::qWaitFor([] { return !SenseVoiceDownloader::shared().isDownloading(); }, 10'000));
    // After the first 404 the download stops: no retry and no request for another file.
    EXPECT_EQ(hub.requests().size(), 1);
    EXPECT_EQ(navigate.count(), 1);
}

// The alert in the dark appearance is drawn dark in the app's colours, its accepting button in the
// accent, and its window titled with the app's name: the long title leads its text, whole.
TEST_F(ModelMissingAlertTest, TheAlertFollowsTheAppsThemeAndShowsItsTitleWhole)
{
    build(std::make_unique<QtModelMissingAlert>());
    ASRSettings &settings = graph->settings();
    settings.setInterfaceLanguage(AppInterfaceLanguage::simplifiedChinese);
    settings.setAppearance(AppearanceMode::dark);
    ThemeColors colors(settings);
    setMessageBoxTheme(&colors);  // as the app does once it has its theme
    // The theme is a global pointer to the local `colors`. The guard is declared after it and so
    // runs before it is destroyed, also when an ASSERT leaves the test early.
    const auto reset = qScopeGuard([] { setMessageBoxTheme(nullptr); });
    QSignalSpy idle(&ends, &SessionEnds::idle);
    dictate(ASRProviderType::paraformer);  // without its model files
    ASSERT_TRUE(idle.count() > 0 || idle.wait(10'000));

    QPushButton *download = shownButton(QStringLiteral("立即下载"));
    ASSERT_NE(download, nullptr);
    // window() gives the dialog the button sits in; the cast gives null if that is no QMessageBox.
    auto *box = qobject_cast<QMessageBox *>(download->window());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // The default button draws in the accent once the box is active; a busy display activates it late.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("ParlendoAi"));
    EXPECT_TRUE(box->text().contains(QStringLiteral("Paraformer"))) << qPrintable(box->text());
    const QImage shot = box->grab().toImage();
    // The pixel lies near the top left corner, away from text and buttons, so it shows the
    // background. Lightness runs from 0 to 255, so a light background, well above 60, fails here
    // even without the reference image.
    EXPECT_LT(QColor(shot.pixel(4, 4)).lightness(), 60);
    test::expectMatchesReference(shot, QStringLiteral("model-missing-alert-zh-dark"));
    // Closes the dialog by declining, so no download starts and no button is left on screen for a
    // later search.
    box->reject();
}

}  // namespace
}  // namespace parlendo::test
