// The update sheet's phases, the forced-update overlay and the what's-new sheet on X11, in English
// and Chinese, light and dark and in each palette, compared with their reference images.
#include "referenceimage.h"
#include "settings/localizer.h"
#include "updatecheckertest.h"
#include "updates/qmlmodule.h"
#include "updates/updateviewmodel.h"
#include "updates/whatsnewmodel.h"
#include "updateviewsengine.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <optional>

namespace parlendo::test {
namespace {

// Takes pictures of the update views in a real X11 window and compares them with stored reference
// images, once for each of the looks listed at the end. A look sets the theme and language before
// the QML engine is built. The test then walks one checker through its phases, and two view models
// over it let the sheet and the overlay be shot in the same phase. The phases build on each other,
// so their order cannot be changed freely.
struct Look {
    // Part of the image's file name and, without its hyphens, of the test's name.
    const char *name;
    AppSupportedLocale locale;
    bool dark;
    std::optional<ThemePalette> palette;
    bool everyPhase;  // else the idle sheet, the overlay while downloading and the what's-new sheet
};

// GoogleTest finds this by argument lookup and prints the name in failure messages; without it the
// struct would appear as raw bytes.
void PrintTo(const Look &look, std::ostream *out) { *out << look.name; }

class UpdateViewsOnX11 : public UpdateCheckerTest, public testing::WithParamInterface<Look> {
protected:
    void SetUp() override
    {
        UpdateCheckerTest::SetUp();
        // Set before the engine is built, so the views are created in their final colours and no
        // change of theme runs during a shot.
        settings->setAppearance(GetParam().dark ? AppearanceMode::dark : AppearanceMode::light);
        settings->setThemePalette(GetParam().palette);
        views = std::make_unique<UpdateViewsEngine>(*settings, localizer);
    }
    void TearDown() override
    {
        views.reset();
        UpdateCheckerTest::TearDown();
    }

    // Shows the view on the window's background, as large as it lays itself out or `size`, and
    // grabs it once everything has come in. `compare`: false for a view that never stands still.
    void shoot(const QString &file, QObject *model, const QString &view, QSize size = {}, bool compare = true)
    {
        QQmlComponent background(&views->engine);
        background.setData("import QtQuick\nimport ParlendoAi.App\nRectangle { color: Theme.windowBackground }", {});
        std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(background.create()));
        ASSERT_TRUE(host) << background.errorString().toStdString();
        QQmlComponent component(&views->engine, updatesQml(file));
        // setParentItem below gives these items a place in the scene but no owner; the unique_ptrs
        // go on owning them.
        std::unique_ptr<QQuickItem> item(
            qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"model", QVariant::fromValue(model)}})));
        ASSERT_TRUE(item) << component.errorString().toStdString();
        // Without a given size the view takes its own width and implicit height, rounded up so
        // that no part row is cut off: a height of 400.2 gives 401.
        if (size.isEmpty())
            size = QSize(qCeil(item->width()), qCeil(item->implicitHeight()));
        QQuickWindow window;
        window.resize(size);
        host->setParentItem(window.contentItem());
        host->setSize(size);
        item->setParentItem(host.get());
        item->setSize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A view with an item named "card" brings it in by fading and scaling. A grab before both
        // reach 1 would differ from run to run. Views without a card skip this.
        if (QQuickItem *card = item->findChild<QQuickItem *>("card")) {
            ASSERT_TRUE(QTest::qWaitFor([card] { return card->opacity() == 1 && card->scale() == 1; }));
        }
        // The spy is in place before the update is asked for, so the swap cannot be missed. The
        // wait lets one more frame be drawn with the final layout.
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        ASSERT_TRUE(swapped.wait(5000));
        const QImage image = window.grabWindow();
        // "sheet-idle" in the look "en-light" gives "sheet-idle-en-light".
        const QString name = QStringLiteral("%1-%2").arg(view, QLatin1String(GetParam().name));
        if (compare) {
            expectMatchesReference(image, name);
        } else {
            // Not compared, but the image is still saved for looking at, and a failed save fails
            // the test.
            EXPECT_TRUE(image.save(QStringLiteral(PARLENDO_SCREENSHOT_DIR "/%1.png").arg(name)));
        }
        item.reset();  // before the window whose scene holds it
    }
    // A timeout here ends this helper and not the calling test, so callers assert on the phase
    // they expect afterwards.
    void waitUntilNot(AppUpdatePhase::Kind kind)
    {
        while (checker->phase().is(kind))
            ASSERT_TRUE(QSignalSpy(checker.get(), &AppUpdateChecker::phaseChanged).wait(10000));
    }
    // The first 40 kB of 100, then nothing for a minute: the download stands at 40%.
    void downloadToForty()
    {
        server.serveSlowBody("/d/Parlendo.zip", noise(100 * 1024), 40 * 1024, std::chrono::seconds(60));
        server.serveBytes("/d/Parlendo.zip.sig", QByteArray(64, 's').toBase64());
        checker->downloadUpdate();
        // An exact comparison works here: 40 * 1024 divided by 100 * 1024 gives the same double as
        // the literal 0.4.
        ASSERT_TRUE(QTest::qWaitFor([this] { return checker->progress() == 0.4; }, 10000));
    }

    // The parameter is already set when GoogleTest constructs the fixture, so a member initializer
    // may read it.
    Localizer localizer{GetParam().locale};
    std::unique_ptr<UpdateViewsEngine> views;
    // The overlay is given a fixed size in place of its own implicit one, the same in each shot of
    // it.
    const QSize overlaySize{720, 560};
};

TEST_P(UpdateViewsOnX11, EachPhaseLooksAsItsReference)
{
    makeChecker();
    UpdateViewModel sheet(*checker, localizer, UpdateViewModel::Style::sheet);
    UpdateViewModel overlay(*checker, localizer, UpdateViewModel::Style::overlay);
    WhatsNewModel whatsNew(store, localizer);
    // The notes hold strong text, code, a link, emphasis and an HTML tag that has to appear as
    // text. The last argument makes the update a forced one.
    runCheck(answer("1.2.0", "/d/Parlendo.zip",
                    "**Faster** start-up and `whisper` fixes.\\n\\n- See [notes](https://example.com/notes)\\n- "
                    "<b>not bold</b> _emphasis_",
                    true));
    shoot("UpdateSheet.qml", &sheet, "sheet-idle");
    shoot("WhatsNewSheet.qml", &whatsNew, "whatsnew", {440, 440});
    if (GetParam().everyPhase)
        shoot("ForceUpdateOverlay.qml", &overlay, "overlay-idle", overlaySize);

    downloadToForty();
    shoot("ForceUpdateOverlay.qml", &overlay, "overlay-downloading", overlaySize);
    // The palette looks stop after three images: the idle sheet, the what's-new sheet and the
    // overlay at 40%. The other looks go on to nine, eight of them compared.
    if (!GetParam().everyPhase)
        return;
    shoot("UpdateSheet.qml", &sheet, "sheet-downloading");
    // The slow body would hold the download for a minute; cancelling ends it so that the next one
    // can start.
    checker->cancelUpdateDownload();

    // An HTML error page in place of the archive brings the checker to the failed phase, with the
    // page's text in the failure message.
    server.serveBytes("/d/Parlendo.zip", "<html><body><h1>502 Bad Gateway</h1><p>nginx</p></body></html>", "text/html");
    checker->downloadUpdate();
    waitUntilNot(AppUpdatePhase::Kind::downloading);
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::failed));
    shoot("UpdateSheet.qml", &sheet, "sheet-failed");
    shoot("ForceUpdateOverlay.qml", &overlay, "overlay-failed", overlaySize);

    const QString zip = path("served.zip");
    ASSERT_TRUE(writeZip(zip, appTreeEntries("app", "1.2.0")));
    serveArchive("/d/Parlendo.zip", readFile(zip), signPrehashed(zip, keys.secretKey).toBase64());
    checker->downloadUpdate();
    waitUntilNot(AppUpdatePhase::Kind::downloading);
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    shoot("UpdateSheet.qml", &sheet, "sheet-downloaded");
    checker->installUpdate();
    // The phase has changed by the time installUpdate returns, so there is nothing to wait for.
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::installing));
    shoot("UpdateSheet.qml", &sheet, "sheet-installing", {}, false);  // its spinner turns
}

// Four looks with the default palette go through all phases and four with a palette take the short
// way. GoogleTest allows no hyphens in test names, so "en-light" becomes "enlight"; names have to
// stay distinct after that.
INSTANTIATE_TEST_SUITE_P(
    Looks, UpdateViewsOnX11,
    testing::Values(Look{"en-light", AppSupportedLocale::en, false, std::nullopt, true},
                    Look{"en-dark", AppSupportedLocale::en, true, std::nullopt, true},
                    Look{"zhHans-light", AppSupportedLocale::zhHans, false, std::nullopt, true},
                    Look{"zhHans-dark", AppSupportedLocale::zhHans, true, std::nullopt, true},
                    Look{"en-lavender-light", AppSupportedLocale::en, false, ThemePalette::lavenderDream, false},
                    Look{"en-sprout-light", AppSupportedLocale::en, false, ThemePalette::sproutling, false},
                    Look{"en-peach-dark", AppSupportedLocale::en, true, ThemePalette::peachCoral, false},
                    Look{"zhHans-sprout-dark", AppSupportedLocale::zhHans, true, ThemePalette::sproutling, false}),
    [](const auto &info) { return QString::fromLatin1(info.param.name).remove('-').toStdString(); });

}  // namespace
}  // namespace parlendo::test
