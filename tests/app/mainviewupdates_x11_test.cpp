// The main view with the updater's views composed in, on X11: the what's-new sheet at launch and
// its continue, the forced-update overlay over disabled content, and the dashboard's update sheet; the
// sheets compared with their reference images.
#include "app/qmlservices.h"
#include "app/sidebarmodel.h"
#include "appupdatestestenv.h"
#include "dashboardtestenv.h"
#include "freshprocess.h"
#include "referenceimage.h"
#include "settings/themecolors.h"
#include "settledshot.h"
#include "updates/updateviewmodel.h"
#include "updates/whatsnewmodel.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

// Shows MainView.qml in a window, wired to the main model, the sidebar model and the updater's
// views, and checks which sheets and overlays follow from the models' state. SetUp() makes the
// models and showView() passes them to the view as initial properties; a test then changes their
// state and finds the result by object name. makeDashboard() has to come before showView(),
// because the view takes the dashboard pointer when it is created and gets null otherwise. shoot()
// waits for a finished frame, which it compares with a reference or only saves.
class MainViewUpdatesTest : public AppUpdatesTest {
protected:
    void SetUp() override
    {
        AppUpdatesTest::SetUp();
        // The colors come before the sidebar model and provideToQml(), which both take them.
        colors = std::make_unique<ThemeColors>(*settings);
        makeUpdates(options());
        makeMainModel();
        sidebar = std::make_unique<SidebarModel>(*settings, localizer, *colors);
        // A property map stands in for the shell, with the one property set here.
        shell.insert("trayAvailable", true);
        // Lets the engine find QML modules under the root of the compiled-in resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        provideToQml(engine, {settings.get(), &localizer, colors.get()});
    }
    void TearDown() override
    {
        // The view goes first, while the window it sits in and the models its bindings read still
        // exist.
        view.reset();
        window.reset();
        dashboard.reset();
        AppUpdatesTest::TearDown();
    }

    // The dashboard's page over doubles, offering what the composed checker offers.
    void makeDashboard()
    {
        dashboardEnv = std::make_unique<DashboardEnv>();
        DashboardEnv &env = *dashboardEnv;
        // Only the updater is the composed one here; the other services come from the dashboard
        // environment, and the audio level source is a function that does nothing, so no levels
        // arrive.
        dashboard = std::make_unique<DashboardPage>(
            DashboardPage::Services{[](DashboardPage::AudioLevelCallback) {}, env.history, *env.usage, env.grants,
                                    env.accessibility, env.desktopRoads, env.privacy, *updates, env.scheduler});
    }
    void showView()
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ParlendoAi/App/MainView.qml")));
        // The models are passed as QObject pointers and are set before the view's bindings first
        // run. A failed load gives null, and the assertion below then prints the component's
        // errors.
        view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties({
            {"shell", QVariant::fromValue<QObject *>(&shell)},
            {"mainModel", QVariant::fromValue<QObject *>(model.get())},
            {"sidebarModel", QVariant::fromValue<QObject *>(sidebar.get())},
            {"updateViews", QVariant::fromValue<QObject *>(updates.get())},
            {"dashboardPage", QVariant::fromValue<QObject *>(dashboard.get())},
        })));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(900, 620);
        // This sets the visual parent only; the view stays owned by its unique_ptr.
        view->setParentItem(window->contentItem());
        view->setSize(QSizeF(900, 620));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The updater's own sheets are compared with their references; the main window is only saved,
    // since the pages beneath the overlay belong to other views.
    enum class Shot { compared, saved };
    void shoot(QQuickWindow &shown, const QString &name, Shot shot)
    {
        // A sheet's card may still be fading or growing in, and a shot taken then would differ
        // from run to run. Windows without a card go straight on.
        if (QQuickItem *card = shown.contentItem()->findChild<QQuickItem *>(QStringLiteral("card"))) {
            ASSERT_TRUE(QTest::qWaitFor([card] { return card->opacity() == 1 && card->scale() == 1; }));
        }
        // The spy is there before update() asks for a frame, so the swap can't slip by unseen.
        QSignalSpy swapped(&shown, &QQuickWindow::frameSwapped);
        shown.update();
        ASSERT_TRUE(swapped.wait(5000));
        const QImage image = shown.grabWindow();
        if (shot == Shot::compared) {
            expectMatchesReference(image, name);
        } else {
            // Saving an image doesn't create its directory.
            QDir().mkpath(PARLENDO_SCREENSHOT_DIR);
            ASSERT_TRUE(image.save(QStringLiteral(PARLENDO_SCREENSHOT_DIR "/%1.png").arg(name)));
        }
    }
    QQuickWindow *whatsNewSheet() const { return view->findChild<QQuickWindow *>(QStringLiteral("whatsNewSheet")); }

    std::unique_ptr<ThemeColors> colors;
    std::unique_ptr<SidebarModel> sidebar;
    // Owns the doubles the dashboard page refers to, so it is declared first and destroyed after
    // the page.
    std::unique_ptr<DashboardEnv> dashboardEnv;
    std::unique_ptr<DashboardPage> dashboard;
    QQmlPropertyMap shell;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(MainViewUpdatesTest, WhatsNewShowsAtLaunchAndItsContinueClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(showView());
    model->appear();
    // The scheduler's time is moved by hand, so the test doesn't spend that second waiting.
    scheduler.advance(std::chrono::seconds(1));  // the what's-new check waits a second
    ASSERT_TRUE(model->showWhatsNew());
    QQuickWindow *sheet = whatsNewSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // The sheet's window could be up and still empty, so its content is checked as well.
    EXPECT_NE(sheet->contentItem()->findChild<QObject *>(), nullptr);
    shoot(*sheet, "main-whatsnew-en", Shot::compared);

    // Calls the model directly in place of a click on the button.
    qobject_cast<WhatsNewModel *>(updates->whatsNewModel())->markShownAndDismiss();

    EXPECT_FALSE(model->showWhatsNew());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }));
    // Closing also marks the release as shown, so it is not offered again.
    EXPECT_FALSE(updates->whatsNew().hasReleaseToShow());
}

TEST_F(MainViewUpdatesTest, AForcedUpdateCoversTheWindowAndDisablesItsContent)
{
    ASSERT_NO_FATAL_FAILURE(showView());
    QQuickItem *content = view->findChild<QQuickItem *>(QStringLiteral("mainContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isEnabled());

    // The last argument makes the update mandatory; the dashboard's test further down leaves it
    // out and gets a sheet that can be dismissed.
    check(answer("1.2.0", "/d/Parlendo.zip", "**Faster** start-up", true));
    ASSERT_TRUE(model->showForceUpdateAlert());

    auto *overlay = view->findChild<QQuickItem *>(QStringLiteral("forceUpdateOverlay"));
    ASSERT_NE(overlay, nullptr);
    // The named item only holds the overlay: its "item" is the overlay itself, and null while none
    // is loaded.
    QObject *shownOverlay = overlay->property("item").value<QObject *>();
    ASSERT_NE(shownOverlay, nullptr);
    // The overlay has to work on the updater's own model, or its buttons would act on something
    // else.
    EXPECT_EQ(shownOverlay->property("model").value<QObject *>(), updates->overlayModel());
    // Disabling an item in Qt Quick disables its children too, so neither mouse nor keyboard
    // reaches the page beneath.
    EXPECT_FALSE(content->isEnabled());
    shoot(*window, "main-force-update-en", Shot::saved);
}

TEST_F(MainViewUpdatesTest, ClosedAndOpenedAgainWhileTheUpdateIsMandatoryTheWindowIsCoveredAgain)
{
    ASSERT_NO_FATAL_FAILURE(showView());
    model->appear();
    check(answer("1.2.0", "/d/Parlendo.zip", "**Faster** start-up", true));
    auto *overlay = view->findChild<QQuickItem *>(QStringLiteral("forceUpdateOverlay"));
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(overlay->property("item").value<QObject *>(), nullptr);

    // What the shell does when the window closes and opens again.
    window->hide();
    model->disappear();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The reset comes before appear(), as for a newly opened window. The test feeds in no second
    // answer, so the cover has to come back from the update already found.
    model->resetForNewWindow();
    model->appear();

    EXPECT_TRUE(model->showForceUpdateAlert());
    EXPECT_NE(overlay->property("item").value<QObject *>(), nullptr);
    EXPECT_FALSE(view->findChild<QQuickItem *>(QStringLiteral("mainContent"))->isEnabled());
    shoot(*window, "main-force-update-reopened-en", Shot::saved);
}

// Whether the controls library's QML plugin is loaded into this process.
bool controlsLibraryLoaded()
{
    // Linux lists the files mapped into the process here, loaded libraries among them, so a path
    // inside the controls module shows that its plugin is in. A list that can't be opened counts
    // as not loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/qml/QtQuick/Controls/");
}

// Its import and style would be loaded before the first frame; the views that use it load it when
// they first show.
TEST_F(MainViewUpdatesTest, TheDashboardAtStartLoadsNoControlsLibraryAndTheOverlayDoes)
{
    // An earlier test in the same process may have loaded the library, and it would still be
    // mapped. When the call answers true, the checks ran in the other process and nothing is left
    // to do in this one.
    if (rerunAloneInAFreshProcess())
        return;
    makeDashboard();
    ASSERT_NO_FATAL_FAILURE(showView());
    // Has to be read before the update arrives, since the overlay brings the library in.
    EXPECT_FALSE(controlsLibraryLoaded());

    check(answer("1.2.0", "/d/Parlendo.zip", "**Faster** start-up", true));
    ASSERT_TRUE(model->showForceUpdateAlert());
    EXPECT_TRUE(controlsLibraryLoaded());
}

TEST_F(MainViewUpdatesTest, TheDashboardsUpdateSheetShowsTheUpdaterAndItsLaterClosesIt)
{
    makeDashboard();
    ASSERT_NO_FATAL_FAILURE(showView());
    // The page's appearance runs the check.
    server.serveStatus("/api/app/check-update", 200,
                       answer("1.2.0", "/d/Parlendo.zip", "**Faster** start-up and `whisper` fixes."), {},
                       "application/json");
    dashboard->appear();
    // Without this the wait below would pass at once if no check had ever begun.
    ASSERT_TRUE(updates->checker().isChecking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updates->checker().isChecking(); }, 10000));
    ASSERT_EQ(updates->latestVersion(), "1.2.0");
    // The sheet is opened through the updater's state, without a click on the dashboard.
    updates->setShowUpdateSheet(true);

    auto *sheet = view->findChild<QQuickWindow *>(QStringLiteral("updateSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    const QQuickItem *shownSheet = nullptr;
    for (QQuickItem *item : sheet->findChildren<QQuickItem *>())
        if (!shownSheet && item->property("model").value<QObject *>() == updates->sheetModel())
            shownSheet = item;  // the sheet itself, before its parts that take the model too
    ASSERT_NE(shownSheet, nullptr);
    // The sheet's window takes its size from its content: the width as laid out, the height as the
    // content asks for. Window sizes are whole pixels, hence the rounding.
    EXPECT_EQ(sheet->width(), qRound(shownSheet->width()));
    EXPECT_EQ(sheet->height(), qRound(shownSheet->implicitHeight()));
    shoot(*sheet, "dashboard-update-sheet-en", Shot::compared);

    // Triggers the action by its id, as the sheet's later button would; the flag changes at once,
    // while the window may take a moment to hide.
    qobject_cast<UpdateViewModel *>(updates->sheetModel())->trigger("dismiss");

    EXPECT_FALSE(updates->showUpdateSheet());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }));
}

// The dashboard scrolled in the smallest window: the hero card, its glow and shadows stay inside
// the page, and the window header above it shows as before. In software too, as the app draws on
// a display without direct rendering.
TEST_F(MainViewUpdatesTest, TheScrolledDashboardDrawsNothingOverTheWindowHeader)
{
    // The renderer has to be chosen before the window is made in showView(). The guard gives the
    // choice back to Qt, so that later tests in this process don't draw in software too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const auto restore = qScopeGuard([] { QQuickWindow::setSceneGraphBackend(QString()); });
    makeDashboard();
    ASSERT_NO_FATAL_FAILURE(showView());
    // The request alone proves nothing, so the renderer the window really got is checked.
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    // The view's size was set by hand in showView() and doesn't follow the window, so both are
    // changed.
    window->resize(720, 480);
    view->setSize(QSizeF(720, 480));
    QQuickItem *scroller = view->findChild<QQuickItem *>(QStringLiteral("dashboardScroller"));
    ASSERT_NE(scroller, nullptr);
    // Waits for the new layout: once the scroller is lower than the window's 480, there is room
    // for the header above it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroller->height() < 480; }));
    const QRect header(0, 0, 720, 38);
    // The strip as it looks before any scrolling is what each later shot is held against.
    const QImage before = settledShot(*window).copy(header);
    // The first offset is smaller than the header's height of 38 and the other two are larger, so
    // the content moves up by less and by more than the whole strip.
    for (const qreal contentY : {12.0, 40.0, 90.0}) {
        SCOPED_TRACE(contentY);
        scroller->setProperty("contentY", contentY);
        const QImage after = settledShot(*window).copy(header);
        EXPECT_TRUE(isWithin(compareImages(after, before), header.size(), ImageTolerance{8, 0}));
    }
}

}  // namespace
}  // namespace parlendo::test
