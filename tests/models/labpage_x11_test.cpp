// The lab page on a real X server (Xvfb): its rows, panels and experimental card, and the page in
// each standard look, compared with reference images; and what its object tree offers.
#include "app/qmlservices.h"
#include "labtestenv.h"
#include "models/labqml.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settings/localization.h"
#include "settings/localizer.h"
#include "settings/themecolors.h"
#include "settledshot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace parlendo::test {
namespace {

// Answers every request with a head and the start of a body, then holds the connection open, so a
// download stays at one point of its progress as long as a test needs.
class StallingServer {
public:
    // Listening without a port number lets the system pick a free one, so tests running side by
    // side don't collide; url() reads the port back.
    StallingServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several queued sockets, so the loop drains
            // the queue. The sockets are children of m_server and go away with it.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // The path in the request picks the reply: "/known/" gets a stated length, any
                    // other path a chunked body of unstated length.
                    const bool known = request.contains("/known/");
                    // 1,500,000 bytes show as "1.5 MB", the text the tests wait for.
                    const QByteArray part(1'500'000, 'x');
                    if (known) {
                        // The head promises 4,000,000 bytes and 1,500,000 follow, so the client
                        // keeps waiting for the other 2,500,000 and its label rests at "1.5 MB / 4
                        // MB".
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                      "Content-Length: 4000000\r\n\r\n");
                        socket->write(part);
                    } else {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\n");
                        // A chunk is its size in hexadecimal, here 16e360, then the data, with a
                        // line end after each. The zero-length chunk that would end the body is
                        // not sent, so the download neither finishes nor learns its total.
                        socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
                    }
                });
            }
        });
    }
    // The path must begin with a slash, since it follows the port directly.
    QUrl url(const char *path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path)));
    }

private:
    QTcpServer m_server;
};

class LabPageOnX11 : public LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        // The services have to be with the engine before load() creates the page, whose QML may
        // read them from its first binding on.
        provideToQml(m_engine, {&settings, &m_localizer, &m_theme});
        m_window.resize(720, 960);
    }
    void TearDown() override
    {
        // The page goes before the model it was given, and both go while the lab and settings of
        // the base class still exist. Deleting a null page is harmless, so a test that stopped
        // before load() ends cleanly too.
        delete m_page;
        m_pageModel.reset();
        LabTest::TearDown();
    }

    // Settings, rows and window size are prepared before this call, so the page is built from
    // them. A second call needs the old page deleted first, because replacing m_pageModel destroys
    // the model that page still uses.
    void load()
    {
        m_pageModel = openPage();
        QQmlComponent component(&m_engine, labQml(QStringLiteral("LabPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model goes in as an initial property, so the page has it before its creation
        // completes.
        m_page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_pageModel.get())}}));
        ASSERT_TRUE(m_page) << component.errorString().toStdString();
        // This sets the visual parent only. The window does not own the page, which is why
        // TearDown() deletes it.
        m_page->setParentItem(m_window.contentItem());
        // The size is copied once here; a later resize of the window does not pass through this
        // code.
        m_page->setSize(m_window.size());
        m_window.show();
        // Grabbing the window and clicking in it both need it to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    // By object name, through the visual tree (a repeater's rows are not QObject children).
    QQuickItem *item(const QString &objectName, QQuickItem *under = nullptr) const
    {
        // The search goes depth first and returns the first match, so a name that repeats, such as
        // "activeSwitch" in several rows, needs `under` to say which one is meant. A null `under`
        // searches the whole page, and the root itself is not compared.
        QQuickItem *root = under ? under : m_page;
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == objectName)
                return child;
            if (QQuickItem *found = item(objectName, child))
                return found;
        }
        return nullptr;
    }
    void scrollTo(qreal y)
    {
        QQuickItem *scroll = item(QStringLiteral("labScroll"));
        // The furthest useful offset. Content 1500 high in a view of 960 gives 540, so
        // scrollTo(10000) lands at 540. Content shorter than the view gives a negative number,
        // which the next line raises to 0.
        const qreal bottom = scroll->property("contentHeight").toReal() - scroll->height();
        scroll->setProperty("contentY", std::max<qreal>(0, std::min(y, bottom)));
    }
    // What differs from run to run: the download addresses name the test server's port, and a
    // download of unknown size sweeps its bar for as long as it runs.
    QList<QRect> unsteadyParts() const
    {
        // The areas are in window coordinates, as shoot() hands them on together with the window.
        QList<QRect> parts;
        for (const char *panel : {"whisperPanel", "correctionPanel"}) {
            QQuickItem *shown = item(QLatin1String(panel));
            // A panel that is absent or hidden draws nothing that could differ.
            if (!shown || !shown->isVisible())
                continue;
            parts << test::windowArea(*item(QStringLiteral("urlField"), shown));
            // Only direct children of the block are looked at. An item without an "indeterminate"
            // property yields an invalid variant, which reads as false, so labels and the like are
            // passed over.
            for (QQuickItem *part : item(QStringLiteral("progressBlock"), shown)->childItems()) {
                if (part->property("indeterminate").toBool())
                    parts << test::windowArea(*part);
            }
        }
        return parts;
    }
    void shoot(const QString &name)
    {
        // The background is chosen anew for each shot, because tests change the appearance between
        // window creation and shot, and one test does so several times.
        m_window.setColor(test::windowBackground(settings.appearance()));
        test::expectMatchesReference(test::settledShot(m_window, unsteadyParts()), name);
    }
    // Whisper rows: active, present, missing; correction rows: active but missing, and MLX.
    void fillRows()
    {
        write(path(QStringLiteral("in/Large V3 (turbo).bin")), kGgmlBytes);
        write(path(QStringLiteral("in/Belle Whisper zh.bin")), kGgmlBytes);
        write(path(QStringLiteral("in/Lost model.bin")), kGgmlBytes);
        write(path(QStringLiteral("in/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf")), kGgufBytes);
        write(path(QStringLiteral("in/Qwen2.5-0.5B-4bit/config.json")), "{}");
        // import() waits for each copy to end, so the entries are added one after another in this
        // order. Their ids come from the file names: "Large V3 (turbo)" becomes "large-v3-turbo".
        for (const char *name : {"in/Large V3 (turbo).bin", "in/Belle Whisper zh.bin", "in/Lost model.bin"})
            ASSERT_TRUE(import(Laboratory::ImportKind::whisper, path(QLatin1String(name))));
        ASSERT_TRUE(import(Laboratory::ImportKind::gguf, path(QStringLiteral("in/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf"))));
        ASSERT_TRUE(import(Laboratory::ImportKind::mlx, path(QStringLiteral("in/Qwen2.5-0.5B-4bit"))));
        // Each import made its own copy under the data folder. Removing that copy, not the source
        // under "in/", leaves an entry whose file is missing.
        ASSERT_TRUE(QFile::remove(dataPath(QStringLiteral("models/ggml-lab-lost-model.bin"))));
        ASSERT_TRUE(QFile::remove(dataPath(QStringLiteral("correction-models/lab-qwen2-5-1-5b-instruct-q4_k_m.gguf"))));
        // Activation needs the ids the imports created. The correction model is activated after
        // its file has gone, so a single row carries both the active and the missing tag.
        lab.activate(LabModelType::whisper, QStringLiteral("large-v3-turbo"));
        lab.activate(LabModelType::correction, QStringLiteral("qwen2-5-1-5b-instruct-q4_k_m"));
    }
    bool waitForStatus(LabDownload &download, const QString &start)
    {
        // The label is read before any waiting, so a status already reached returns at once. The
        // 10 seconds apply to each progress signal, not to the whole wait. Only the start of the
        // label is compared, so "1.5 MB" would also match "1.5 MB / 4 MB".
        QSignalSpy progress(&download, &LabDownload::progressChanged);
        while (!download.statusLabel().startsWith(start)) {
            if (!progress.wait(10000))
                return false;
        }
        return true;
    }

    Localizer m_localizer{AppSupportedLocale::en};
    ThemeColors m_theme{settings};
    // Declared after the localizer and the theme, so it is destroyed before them; it was handed
    // plain pointers to both.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    // Owned by the fixture through this raw pointer: whoever deletes it early must also set it to
    // null, or TearDown() deletes it again.
    QQuickItem *m_page = nullptr;
    std::unique_ptr<LabPageModel> m_pageModel;
};

TEST_F(LabPageOnX11, RowsInEachStateAndAnMlxRow)
{
    fillRows();
    load();
    shoot(QStringLiteral("lab-rows"));

    // A row whose files are missing, or that cannot run here, has no switch; the others have one.
    const struct {
        const char *row;
        bool hasSwitch;
    } rows[] = {{"labRow-large-v3-turbo", true},
                {"labRow-belle-whisper-zh", true},
                {"labRow-lost-model", false},
                {"labRow-qwen2-5-1-5b-instruct-q4_k_m", false},
                {"labRow-qwen2-5-0-5b-4bit", false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        QQuickItem *row = item(QLatin1String(r.row));
        // This must stop the test on a null row: item() would then search the whole page and could
        // find the switch of another row.
        ASSERT_TRUE(row);
        EXPECT_EQ(item(QStringLiteral("activeSwitch"), row) != nullptr, r.hasSwitch);
        EXPECT_TRUE(item(QStringLiteral("deleteButton"), row));
    }
    EXPECT_TRUE(item(QStringLiteral("unavailableTag"), item(QStringLiteral("labRow-qwen2-5-0-5b-4bit")))->isVisible());
    EXPECT_TRUE(
        item(QStringLiteral("missingTag"), item(QStringLiteral("labRow-qwen2-5-1-5b-instruct-q4_k_m")))->isVisible());
    EXPECT_TRUE(
        item(QStringLiteral("activeTag"), item(QStringLiteral("labRow-qwen2-5-1-5b-instruct-q4_k_m")))->isVisible());

    // The switch shows the setting after a click, not what the click left it at.
    QQuickItem *toggle = item(QStringLiteral("activeSwitch"), item(QStringLiteral("labRow-belle-whisper-zh")));
    // The centre of the switch is converted to window coordinates, and the click goes through the
    // window like a user's.
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, toggle->mapToScene(toggle->boundingRect().center()).toPoint());
    // The setting stores the row's id with "lab-" in front: "belle-whisper-zh" is kept as
    // "lab-belle-whisper-zh".
    EXPECT_EQ(settings.localWhisperModel(), QStringLiteral("lab-belle-whisper-zh"));
    EXPECT_TRUE(toggle->property("checked").toBool());
    QQuickItem *before = item(QStringLiteral("activeSwitch"), item(QStringLiteral("labRow-large-v3-turbo")));
    EXPECT_FALSE(before->property("checked").toBool());
    // The setting now changes behind the page's back. Both switches must follow, which shows that
    // the click did not replace the binding on "checked" with a fixed value.
    settings.setLocalWhisperModel(QStringLiteral("lab-large-v3-turbo"));
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_TRUE(before->property("checked").toBool());
}

TEST_F(LabPageOnX11, PanelsConnectingKnownAndUnknownSize)
{
    QTcpServer silent;  // accepts nothing: the download stays at "Connecting..."
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    StallingServer stalling;
    load();

    // The panel's fields are set on the page model, as typing would do, and the address must be
    // there before the download starts.
    m_pageModel->setProperty("showWhisperPanel", true);
    m_pageModel->setProperty("whisperUrl",
                             QStringLiteral("http://127.0.0.1:%1/m/ggml-model.bin").arg(silent.serverPort()));
    m_pageModel->setProperty("whisperName", QStringLiteral("My Whisper"));
    m_pageModel->startWhisperDownload();
    m_pageModel->setProperty("showCorrectionPanel", true);
    m_pageModel->setProperty("correctionUrl", stalling.url("/known/model-q4_k_m.gguf").toString());
    m_pageModel->startCorrectionDownload();
    // This wait also runs the event loop for the whisper download started above, so by the time it
    // ends both cards are in the state the shot needs.
    ASSERT_TRUE(waitForStatus(lab.correctionDownload(), QStringLiteral("1.5 MB / 4 MB")));

    // While one card downloads only its buttons are disabled; both download here, then one.
    for (const char *name :
         {"whisperImportButton", "whisperPanelToggle", "ggufImportButton", "mlxImportButton", "correctionPanelToggle"})
        EXPECT_FALSE(item(QLatin1String(name))->isEnabled()) << name;
    EXPECT_FALSE(item(QStringLiteral("urlField"), item(QStringLiteral("whisperPanel")))->isEnabled());
    // While a download runs, the button that started it offers to cancel it.
    EXPECT_EQ(item(QStringLiteral("downloadButton"), item(QStringLiteral("whisperPanel")))->property("text"),
              localizedText(QStringLiteral("lab.cancel"), AppSupportedLocale::en));
    EXPECT_EQ(item(QStringLiteral("statusLabel"), item(QStringLiteral("whisperPanel")))->property("text"),
              QStringLiteral("Connecting..."));
    shoot(QStringLiteral("lab-panels-connecting-and-known-size"));

    // Ending one of the two downloads shows that each card is locked by its own: the whisper
    // buttons come back while the correction buttons stay disabled.
    lab.whisperDownload().cancel();
    m_pageModel->dismissAlert();
    EXPECT_TRUE(item(QStringLiteral("whisperImportButton"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("whisperPanelToggle"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("ggufImportButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("mlxImportButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("correctionPanelToggle"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("progressBlock"), item(QStringLiteral("whisperPanel")))->isVisible());

    m_pageModel->setProperty("whisperUrl", stalling.url("/unknown/ggml-model.bin").toString());
    m_pageModel->startWhisperDownload();
    ASSERT_TRUE(waitForStatus(lab.whisperDownload(), QStringLiteral("1.5 MB")));
    // -1 stands for an unknown total. The bar then sweeps, and unsteadyParts() reports its area
    // for the shot.
    EXPECT_EQ(lab.whisperDownload().progress(), -1);
    shoot(QStringLiteral("lab-panels-unknown-and-known-size"));

    // Both downloads end here, before the two local servers they are connected to go out of scope.
    lab.whisperDownload().cancel();
    lab.correctionDownload().cancel();
}

TEST_F(LabPageOnX11, ExperimentalCardWithItsWarning)
{
    settings.setCorrectionBackend(CorrectionBackend::disabled);
    settings.setStructuredOutputEnabled(true);
    settings.setStructuredOutputUseCustom(true);
    // The blank lines at both ends are there to be trimmed; the line break in the middle has to
    // survive in promptInEffect.
    settings.setStructuredOutputPrompt(
        QStringLiteral("\nTurn spoken lists into bullet points.\nKeep the speaker's wording.\n"));
    load();
    // Far beyond the content on purpose: scrollTo() clamps it to the bottom, where the card is.
    scrollTo(10000);
    EXPECT_TRUE(item(QStringLiteral("backendWarning"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("promptInEffect"))->property("text").toString(),
              QStringLiteral("Turn spoken lists into bullet points.\nKeep the speaker's wording."));
    shoot(QStringLiteral("lab-experimental-custom-prompt"));

    // Set through the page model this time, to check that the change reaches the settings.
    m_pageModel->setStructuredOutputUseCustom(false);
    EXPECT_FALSE(settings.structuredOutputUseCustom());
    settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    EXPECT_FALSE(item(QStringLiteral("backendWarning"))->isVisible());
    // Changing the prompt and hiding the warning can alter the content's height, so the bottom is
    // looked up again.
    scrollTo(10000);
    shoot(QStringLiteral("lab-experimental-default-prompt"));
}

// Dark, each button's label stands out from its face, and the switches are the app's own.
TEST_F(LabPageOnX11, InTheDarkTheButtonsReadAndTheSwitchesAreTheAppsOwn)
{
    settings.setAppearance(AppearanceMode::dark);
    fillRows();
    load();
    // The change of appearance has run its course.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_theme.isBlending(); }));
    QTest::qWait(200);  // let the scene graph draw
    const QImage shot = m_window.grabWindow();
    for (const char *name : {"resetButton", "whisperImportButton", "whisperPanelToggle", "ggufImportButton",
                             "mlxImportButton", "correctionPanelToggle"}) {
        SCOPED_TRACE(name);
        QQuickItem *button = item(QLatin1String(name));
        ASSERT_TRUE(button);
        // Scene coordinates are used directly as pixels of the grabbed image, which holds at a
        // device pixel ratio of 1.
        const QRect box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).toRect();
        // One pixel, 4 in from the left edge at half height, stands for the button's face; the
        // brightest pixel in the box stands for its label.
        const int face = QColor(shot.pixel(box.left() + 4, box.center().y())).lightness();
        int brightest = 0;
        for (int y = box.top(); y < box.bottom(); ++y) {
            for (int x = box.left(); x < box.right(); ++x)
                brightest = std::max(brightest, QColor(shot.pixel(x, y)).lightness());
        }
        // Lightness runs from 0 to 255. A face of 60 passes as dark, and its label must then reach
        // at least 181.
        EXPECT_LT(face, 100);
        EXPECT_GT(brightest - face, 120);
    }
    for (const char *name : {"activeSwitch", "structuredOutputSwitch", "typewriterSwitch"}) {
        QQuickItem *toggle = item(QLatin1String(name));
        ASSERT_TRUE(toggle) << name;
        // The class name of a QML type carries a generated suffix after the type's name, so only
        // the start is compared.
        EXPECT_TRUE(QLatin1String(toggle->metaObject()->className()).startsWith(QLatin1String("SwitchToggle")))
            << name << " is a " << toggle->metaObject()->className();
    }
    shoot(QStringLiteral("lab-rows-dark"));
}

TEST_F(LabPageOnX11, InEachStandardLook)
{
    // The rows are made once, as they live in the lab; only the page and its model are rebuilt for
    // each look.
    fillRows();
    for (const test::Look &look : test::standardLooks()) {
        SCOPED_TRACE(look.name.toStdString());
        settings.setInterfaceLanguage(look.language);
        settings.setAppearance(look.appearance);
        // The localizer was built with a fixed locale, apart from the settings, so it is told the
        // language separately.
        m_localizer.setLocale(look.locale);
        m_window.resize(look.size);
        // The old page must go before load() replaces its model. The null keeps TearDown() from
        // deleting it twice if load() stops early.
        delete m_page;
        m_page = nullptr;
        load();
        shoot(QStringLiteral("lab-") + look.name);
    }
}

TEST_F(LabPageOnX11, EmptyListsInChinese)
{
    // No fillRows() here, so both lists stay empty and show their placeholders.
    settings.setInterfaceLanguage(AppInterfaceLanguage::simplifiedChinese);
    m_localizer.setLocale(AppSupportedLocale::zhHans);
    load();
    EXPECT_TRUE(item(QStringLiteral("whisperEmpty"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("correctionEmpty"))->isVisible());
    shoot(QStringLiteral("lab-empty-zh-Hans"));
}

// Two hundred models: the card builds the rows in view, not every row, and scrolling to the end
// of the list builds its last row where the view shows it.
TEST_F(LabPageOnX11, ALongListBuildsTheRowsInViewAndTheLastOneOnceScrolledTo)
{
    QList<LabModelEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.append({QStringLiteral("model-%1").arg(i), QStringLiteral("Model %1").arg(i), LabModelType::whisper,
                        QDateTime::currentDateTimeUtc(), std::nullopt});
    // The entries go straight into the defaults, which spares 200 imports; no model files exist
    // behind them.
    saveLabWhisperModels(defaults, entries);
    load();
    // Counts the rows that exist in the visual tree by looking up each of the 200 names, whether
    // or not they are in view.
    const auto builtRows = [this] {
        int built = 0;
        for (int i = 0; i < 200; ++i)
            built += item(QStringLiteral("labRow-model-%1").arg(i)) != nullptr;
        return built;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("labRow-model-0")) != nullptr; }));
    // 40 is a loose ceiling, well above what fits in the window and far below 200, so a small
    // change in row height does not break the test.
    EXPECT_LT(builtRows(), 40);
    EXPECT_EQ(item(QStringLiteral("labRow-model-199")), nullptr);

    QQuickItem *scroll = item(QStringLiteral("labScroll"));
    QQuickItem *lastSlot = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The list's end: the scroll area's content is laid out by now, so its height is final.
        scrollTo(scroll->property("contentHeight").toReal());
        QQuickItem *last = item(QStringLiteral("labRow-model-199"));
        lastSlot = last;
        return last != nullptr;
    }));
    // Still under the ceiling after the jump, so the rows passed on the way were not all built and
    // kept.
    EXPECT_LT(builtRows(), 40);
    // Measured against the scroll area itself, so 0 is the top of the visible part and its height
    // the bottom; the row must lie wholly between them.
    const QRectF shown = lastSlot->mapRectToItem(scroll, QRectF(0, 0, lastSlot->width(), lastSlot->height()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), scroll->height());
    // The row at the end must also carry the data of the last entry, not just its place.
    EXPECT_EQ(lastSlot->property("name").toString(), QStringLiteral("Model 199"));
}

}  // namespace
}  // namespace parlendo::test
