// The update sheet's five phases, the forced-update overlay and the what's-new sheet on X11, in
// English and Chinese. Screenshots go to PARLENDO_SCREENSHOT_DIR for a person to look at.
#include "settings/localizer.h"
#include "updatecheckertest.h"
#include "updates/qmlmodule.h"
#include "updates/updateviewmodel.h"
#include "updates/whatsnewmodel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

namespace parlendo::test {
namespace {

class ScreenshotTest : public UpdateCheckerTest {
protected:
    // Shows the view in a window of its size, grabs it and saves it; false when nothing was drawn.
    void shoot(const QString &file, QObject *model, const QString &name, QSize size = {})
    {
        QQmlComponent component(&engine, updatesQml(file));
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{"model", QVariant::fromValue(model)}}));
        ASSERT_TRUE(object) << component.errorString().toStdString();
        auto *item = qobject_cast<QQuickItem *>(object.get());
        QQuickWindow window;
        window.setColor(Qt::white);
        if (size.isEmpty())
            size = QSize(int(item->width()), int(item->implicitHeight()));
        window.resize(size);
        item->setParentItem(window.contentItem());
        if (file == "ForceUpdateOverlay.qml")
            item->setSize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(500);  // the overlay's entry animation
        const QImage image = window.grabWindow();
        QDir().mkpath(PARLENDO_SCREENSHOT_DIR);
        image.save(QStringLiteral(PARLENDO_SCREENSHOT_DIR "/%1.png").arg(name));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8) << name.toStdString() << " looks empty";
    }
    void waitUntilNot(AppUpdatePhase::Kind kind)
    {
        while (checker->phase().is(kind))
            ASSERT_TRUE(QSignalSpy(checker.get(), &AppUpdateChecker::phaseChanged).wait(10000));
    }

    QQmlEngine engine;
};

TEST_F(ScreenshotTest, SheetPhasesOverlayAndWhatsNewInEnglishAndChinese)
{
    for (AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::zhHans}) {
        const QString suffix = "-" + rawValue(locale);
        Localizer localizer(locale);
        makeChecker();
        UpdateViewModel sheet(*checker, localizer, UpdateViewModel::Style::sheet);
        UpdateViewModel overlay(*checker, localizer, UpdateViewModel::Style::overlay);
        runCheck(answer("1.2.0", "/d/Parlendo.zip",
                        "**Faster** start-up and `whisper` fixes.\\n\\n- See [notes](https://example.com/notes)\\n- "
                        "<b>not bold</b> _emphasis_",
                        true));
        shoot("UpdateSheet.qml", &sheet, "sheet-idle" + suffix);
        shoot("ForceUpdateOverlay.qml", &overlay, "overlay-idle" + suffix, {720, 560});

        // downloading: a slow body holds the phase
        const QString zip = path("served.zip");
        QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
        entries.append(ZipEntry::file("app/share/big.bin", noise(400 * 1024)));
        ASSERT_TRUE(writeZip(zip, entries));
        server.serveSlowBody("/d/Parlendo.zip", readFile(zip), 8192, std::chrono::milliseconds(30));
        server.serveBytes("/d/Parlendo.zip.sig", signPrehashed(zip, keys.secretKey).toBase64());
        checker->downloadUpdate();
        while (checker->progress() < 0.3)
            ASSERT_TRUE(QSignalSpy(checker.get(), &AppUpdateChecker::phaseChanged).wait(10000));
        shoot("UpdateSheet.qml", &sheet, "sheet-downloading" + suffix);
        waitUntilNot(AppUpdatePhase::Kind::downloading);
        ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
        shoot("UpdateSheet.qml", &sheet, "sheet-downloaded" + suffix);
        checker->installUpdate();
        shoot("UpdateSheet.qml", &sheet, "sheet-installing" + suffix);

        makeChecker();
        UpdateViewModel failedSheet(*checker, localizer, UpdateViewModel::Style::sheet);
        runCheck(answer("1.2.0", "/d/bad.zip", "notes"));
        server.serveBytes("/d/bad.zip", "<html><body><h1>502 Bad Gateway</h1><p>nginx</p></body></html>", "text/html");
        server.serveBytes("/d/bad.zip.sig", QByteArray(64, 's').toBase64());
        checker->downloadUpdate();
        waitUntilNot(AppUpdatePhase::Kind::downloading);
        shoot("UpdateSheet.qml", &failedSheet, "sheet-failed" + suffix);

        FakeDefaultsStore fresh;
        WhatsNewModel whatsNew(fresh, localizer);
        shoot("WhatsNewSheet.qml", &whatsNew, "whatsnew" + suffix, {440, 440});
    }
}

}  // namespace
}  // namespace parlendo::test
