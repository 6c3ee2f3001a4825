// The floating panel on a real X server (Xvfb, no window manager), without and with a compositing
// manager: where it maps, its X properties, fitting to its content, and its states in English and
// Chinese and the page in each standard look, compared with reference images.
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/overlay/linux/quickoverlaywindows.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settledshot.h"
#include "translator/translatorpanelcontroller.h"
#include "translator/translatorpanelwindow.h"
#include "translator/translatorqml.h"
#include "translatorviewrig.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Bool  // testing::Bool below

namespace parlendo {
namespace {

// An upper limit, not a fixed delay: the waits that use it end as soon as their condition holds.
constexpr int kWaitMs = 5000;

// Checks the condition before the time, so one that is already true returns without waiting.
// QTest::qWait() runs the event loop between checks, which lets windows and timers make progress.
// The condition may be called many times, and false means it did not hold within the limit.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// A desktop-like backdrop under the panel.
class Backdrop : public QRasterWindow {
protected:
    // The gradient depends on nothing but the window's size, so the area around and behind the
    // panel looks the same in each run and can be part of a reference image.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor("#3b6ea8"));
        gradient.setColorAt(1, QColor("#9bc1e0"));
        painter.fillRect(QRect(QPoint(), size()), gradient);
    }
};

// The atoms an X window holds in a property of type ATOM or CARDINAL.
QList<quint32> property32(QWindow *window, const char *name)
{
    // Takes two round trips to the server, one for the property's atom and one for its value. A
    // property that is not set comes back with length zero and gives an empty list.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    // Reads from the start, up to 32 values of 32 bits, and leaves the property in place.
    // Accepting any type covers both the state atoms and the desktop number.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 32),
        nullptr);
    QList<quint32> values;
    if (reply) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The length is in bytes, so dividing by 4 gives the number of values.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values.append(data[i]);
    }
    // xcb allocates replies with malloc and leaves them to the caller; free() accepts the null of
    // a failed request.
    std::free(reply);
    std::free(atom);
    return values;
}

// The server gives the same number for a name to each client, so the result can be compared with
// the atoms that Qt wrote into a window property.
quint32 atomOf(const char *name)
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const quint32 value = atom->atom;
    std::free(atom);
    return value;
}

// Shared by both fixtures and by the screenshot test, which builds a second controller on the same
// rig, scheduler and key source.
std::unique_ptr<TranslatorPanelController> makeController(test::TranslatorViewRig &rig, QtScheduler &scheduler,
                                                          FakeModifierKeySource &keys)
{
    return std::make_unique<TranslatorPanelController>(
        TranslatorPanelController::Services{rig.env.settings, scheduler, keys, rig.translator, rig.clipboard,
                                            rig.notifier, rig.accessibility},
        rig.panelHooks());
}

// The parameter says whether a compositing manager runs. Each test of the suite runs once without
// and once with one, because the same window can look different on screen.
class TranslatorPanelOnX11 : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            m_compositor.setProcessChannelMode(QProcess::ForwardedChannels);
            m_compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(m_compositor.waitForStarted(kWaitMs));
            // A started process is not yet a working compositor. This waits until it is detected
            // on the screen, so that the windows below are first shown under it.
            ASSERT_TRUE(waitFor(isCompositorRunning));
        }
        // Frameless and screen-sized, so a grab around the panel shows just the gradient, and
        // without focus, so it does not compete with the panel for it.
        m_backdrop.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        m_backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_backdrop));
        // Puts the pointer in a known place, whatever an earlier test did with it.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    }

    void TearDown() override
    {
        m_controller.reset();
        m_backdrop.hide();
        // In the plain run no process was started, and there is nothing to stop.
        if (m_compositor.state() != QProcess::NotRunning) {
            m_compositor.terminate();  // only the compositor this test started, by its pid
            m_compositor.waitForFinished(kWaitMs);
            // Waits until the compositor is no longer detected, so the next test does not start
            // while it still seems to be there.
            waitFor([] { return !isCompositorRunning(); });
        }
    }

    // Returns the panel once it is on screen and its size has settled. A function that returns a
    // value cannot use ASSERT_TRUE, so a failure is recorded here and callers check the pointer
    // before using it.
    TranslatorPanelWindow *showPanel()
    {
        m_controller->show();
        TranslatorPanelWindow *panel = m_controller->panel();
        EXPECT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
        settle();
        return panel;
    }
    // Lets the deferred fit, the layout and the X server catch up.
    void settle() { QTest::qWait(250); }

    // The two runs have separate references: "panel-empty-en" becomes panel-empty-en-plain or
    // panel-empty-en-composited.
    void save(const QImage &image, const QString &what) const
    {
        test::expectMatchesReference(image,
                                     what + (GetParam() ? QStringLiteral("-composited") : QStringLiteral("-plain")));
    }
    // The panel and a margin of what lies beneath, from the screen, once it has come to rest. While
    // a translation runs its output pane shimmers without end: that picture is kept for a person
    // to look at, not compared.
    enum class Motion { resting, endless };
    void shootPanel(const QString &what, Motion motion = Motion::resting)
    {
        settle();
        // The area is fixed after settling and before the first grab, so repeated grabs show the
        // same part of the screen. Grabbing window 0 takes the screen itself, with what lies
        // beneath the panel, not just the panel's own pixels.
        const QRect frame = m_controller->panel()->geometry().adjusted(-24, -24, 24, 24);
        const auto grab = [frame] {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .toImage();
        };
        if (motion == Motion::endless) {
            QDir().mkpath(QStringLiteral(PARLENDO_SCREENSHOT_DIR));
            grab().save(QStringLiteral(PARLENDO_SCREENSHOT_DIR "/%1.png").arg(what));
            return;
        }
        save(test::settledImage(grab), what);
    }

    test::TranslatorViewRig m_rig;
    QtScheduler m_scheduler;
    FakeModifierKeySource m_keys;
    // The initialiser uses the three members above, and members are initialised in order of
    // declaration, so it has to stay below them.
    std::unique_ptr<TranslatorPanelController> m_controller = makeController(m_rig, m_scheduler, m_keys);
    Backdrop m_backdrop;
    QProcess m_compositor;
};

TEST_P(TranslatorPanelOnX11, MapsATenthAboveTheCentreSkippingTaskbarAndPager)
{
    TranslatorPanelWindow *panel = showPanel();
    ASSERT_TRUE(panel);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(panel->geometry().center().x(), visible.center().x(), 2);
    // From the middle, go up by half the panel's height and by a tenth of the visible height. On
    // an area 800 high starting at 0, a panel 210 high lands at about 400 - 105 - 80 = 215. The 2
    // pixels allow for integer rounding of the centres.
    EXPECT_NEAR(panel->y(), visible.center().y() - panel->height() / 2.0 - visible.height() / 10.0, 2);
    const QList<quint32> states = property32(panel, "_NET_WM_STATE");
    EXPECT_TRUE(states.contains(atomOf("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(states.contains(atomOf("_NET_WM_STATE_SKIP_PAGER")));
    EXPECT_TRUE(states.contains(atomOf("_NET_WM_STATE_ABOVE")));  // Qt's own state kept beside ours
    EXPECT_EQ(property32(panel, "_NET_WM_DESKTOP"), QList<quint32>{0});

    m_controller->hidePanel();
    // Changed while the panel is hidden, so the next show has to apply it. The panel pointer from
    // before is used again, since hiding keeps the window.
    m_rig.env.settings.setTranslatorPanelPinned(true);
    showPanel();
    // The window manager convention for a window that is on all desktops; unpinned, it belonged to
    // desktop 0.
    EXPECT_EQ(property32(panel, "_NET_WM_DESKTOP"), QList<quint32>{0xFFFFFFFF});
}

TEST_P(TranslatorPanelOnX11, GrowsWithTheTranslationKeepingItsTopEdge)
{
    TranslatorPanelWindow *panel = showPanel();
    ASSERT_TRUE(panel);
    // Taken after showPanel() has let the first fit finish, so that fit is not mistaken for growth
    // caused by the translation.
    const int top = panel->y();
    const int height = panel->height();
    TranslatorViewModel *model = m_controller->panelModel();
    model->setInputText(QStringLiteral("Il fait très beau aujourd'hui."));
    model->translate();
    // Ends the test here if no generation was started, since answer(0) below refers to the first
    // one.
    ASSERT_EQ(m_rig.generations.size(), 1);
    m_rig.answer(0, QStringLiteral("The weather is lovely today.\nWe are going for a long walk in the park.\n"
                                   "Then we will have dinner together by the river.\nAnd a fourth line.\nA fifth."));
    EXPECT_TRUE(waitFor([&] { return panel->height() > height; }));
    EXPECT_EQ(panel->y(), top);
    // The width follows the height at 16:9, and whole pixels can put it slightly off.
    EXPECT_NEAR(panel->width(), panel->height() * 16.0 / 9.0, 2);
}

TEST_P(TranslatorPanelOnX11, Screenshots)
{
    for (AppInterfaceLanguage language : {AppInterfaceLanguage::english, AppInterfaceLanguage::simplifiedChinese}) {
        const QString suffix =
            language == AppInterfaceLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
        m_rig.env.settings.setInterfaceLanguage(language);
        // The rig outlives each language's controller. Clearing its list makes index 0 the first
        // generation of this language again.
        m_rig.generations.clear();
        // Built after the language is set, so the new panel starts in it. The controller of the
        // previous pass is replaced here, with its panel already hidden at the end of that pass.
        m_controller = makeController(m_rig, m_scheduler, m_keys);
        ASSERT_TRUE(showPanel());
        shootPanel(QStringLiteral("panel-empty-") + suffix);

        TranslatorViewModel *model = m_controller->panelModel();
        model->setInputText(QStringLiteral("Il fait très beau aujourd'hui, allons nous promener au parc."));
        model->translate();
        shootPanel(QStringLiteral("panel-waiting-") + suffix, Motion::endless);
        // Delivers part of the text while generation 0 is still running; the answer() below then
        // completes it with the whole sentence.
        m_rig.stream(0, QStringLiteral("The weather is lovely today, "));
        shootPanel(QStringLiteral("panel-streaming-") + suffix, Motion::endless);
        m_rig.answer(0, QStringLiteral("The weather is lovely today, let's go for a walk in the park."));
        shootPanel(QStringLiteral("panel-result-") + suffix);

        model->translate();
        // The second translate() is generation 1. Answering it with an error brings up the card
        // that offers a retry.
        m_rig.answer(1, Error::make(QStringLiteral("llama.decode"), QStringLiteral("failed")));
        shootPanel(QStringLiteral("panel-retry-card-") + suffix);
        // Removes the model file, so the next translate() brings up the model card without any
        // answer from the rig.
        QFile::remove(ggufModelPath(test::TranslatorViewRig::kModel));
        model->translate();
        shootPanel(QStringLiteral("panel-model-card-") + suffix);
        // Puts the model back, because the next language starts with a translation that needs it.
        test::TranslatorViewRig::installModel(test::TranslatorViewRig::kModel);

        m_controller->hidePanel();
    }
}

// The main window's page, with a text typed in, in each standard look.
TEST_P(TranslatorPanelOnX11, ThePageInEachStandardLook)
{
    for (const test::Look &look : test::standardLooks()) {
        SCOPED_TRACE(look.name.toStdString());
        // Language and appearance are set before the page is created, so it is built in the right
        // look from the start.
        m_rig.env.settings.setInterfaceLanguage(look.language);
        m_rig.env.settings.setAppearance(look.appearance);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        m_rig.provideShell(engine);
        // Declared before the view that uses it. The null argument gives it no parent, and the
        // unique_ptr deletes it.
        std::unique_ptr<TranslatorViewModel> page(m_controller->createPageModel(nullptr));
        QQmlComponent component(&engine, translatorQml(QStringLiteral("TranslatorPanelView.qml")));
        // Sets the model before the page's bindings are first evaluated, so none of them sees a
        // null model.
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties({{"model", QVariant::fromValue(page.get())}}));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        QQuickWindow window;
        window.setColor(test::windowBackground(look.appearance));
        window.setGeometry(QRect(QPoint(100, 40), look.size));
        auto *item = qobject_cast<QQuickItem *>(view.get());
        // This sets the visual parent only; the view still belongs to its unique_ptr. Resetting it
        // at the end of the pass removes it from the window while the window still exists.
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        page->setInputText(QStringLiteral("Guten Morgen! Wie geht es dir heute?"));
        save(test::settledShot(window), QStringLiteral("page-") + look.name);
        view.reset();  // before its model
    }
}

// The pointer of another X client, moved and pressed through the server like a real mouse.
class Mouse {
public:
    Mouse() : m_display(XOpenDisplay(nullptr), XCloseDisplay) {}
    void moveTo(QPoint point)
    {
        // A screen number of -1 means the screen the pointer is on. XSync() returns once the
        // server has processed the request, so calls take effect in the order they are made.
        XTestFakeMotionEvent(m_display.get(), -1, point.x(), point.y(), CurrentTime);
        XSync(m_display.get(), False);
    }
    // Presses or releases button 1, the left one. A press has to be followed by a release, or the
    // server goes on treating the button as held.
    void button(bool press)
    {
        XTestFakeButtonEvent(m_display.get(), 1, press ? True : False, CurrentTime);
        XSync(m_display.get(), False);
    }
    // Whether some client holds the pointer, as a window manager does while it resizes.
    bool isGrabbed()
    {
        Display *display = m_display.get();
        // Tests by trying to take the pointer itself: AlreadyGrabbed means that another client has
        // it. Other results count as not grabbed.
        const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonReleaseMask, GrabModeAsync,
                                        GrabModeAsync, 0L, 0L, CurrentTime);
        // The pointer was free, so it is given back at once; keeping it would divert the mouse
        // events of the drag to this client.
        if (result == GrabSuccess)
            XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        return result == AlreadyGrabbed;
    }

private:
    std::unique_ptr<Display, int (*)(Display *)> m_display;
};

// Whether a window manager has taken the screen.
bool isWindowManagerRunning()
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atomOf("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    // The property holds one window id, which is 4 bytes. Where it is missing, the length is 0.
    const bool running = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return running;
}

// The panel has no frame: its own edges hand a drag to the window manager, which resizes it.
class TranslatorPanelUnderAWindowManager : public testing::Test {
protected:
    void SetUp() override
    {
        m_windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(m_windowManager.waitForStarted(kWaitMs));
        // The process being started is not enough: the manager must have announced itself on the
        // root window before the panel is shown, or a drag would have nobody to resize it.
        ASSERT_TRUE(waitFor(isWindowManagerRunning));
    }
    void TearDown() override
    {
        m_controller.reset();
        m_windowManager.terminate();  // only the window manager this test started, by its pid
        m_windowManager.waitForFinished(kWaitMs);
        // It leaves its root properties behind; later tests of this process expect no manager.
        xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // isWindowManagerRunning() looks at the first of these. Left in place, it would let the
        // next wait for a manager succeed before that manager is ready.
        for (const char *name : {"_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED"})
            xcb_delete_property(c, root, atomOf(name));
        // The deletions are only queued until they are flushed to the server.
        xcb_flush(c);
    }

    test::TranslatorViewRig m_rig;
    QtScheduler m_scheduler;
    FakeModifierKeySource m_keys;
    std::unique_ptr<TranslatorPanelController> m_controller = makeController(m_rig, m_scheduler, m_keys);
    QProcess m_windowManager;
};

TEST_F(TranslatorPanelUnderAWindowManager, DraggingAnEdgeOrCornerResizesThePanel)
{
    struct Case {
        const char *name;
        QPoint grip;  // where to press, from the panel's bottom-right corner inwards
        QPoint drag;
        QSize growth;
    };
    // A grip of {8, 8} presses 8 pixels in from the right and from the bottom. A negative y stands
    // for the middle of the height, so {2, -1} grips the right edge away from the corners.
    const QList<Case> cases{
        {"bottom-right corner", {8, 8}, {60, 50}, {60, 50}},  // inside the card's rounding
        {"right edge", {2, -1}, {90, 0}, {90, 0}},
    };
    Mouse mouse;
    m_rig.env.settings.setTranslatorPanelPinned(true);  // the window manager's focus moves are not the point
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_controller->show();
        TranslatorPanelWindow *panel = m_controller->panel();
        ASSERT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
        // Starts as an invalid size, so the first check below cannot pass. Two equal sizes at
        // least 100 ms apart are needed, and the variable then holds the size that the growth is
        // measured from.
        QSize before;
        ASSERT_TRUE(waitFor([&] {  // the fit to the content has settled
            const bool settled = panel->size() == before;
            before = panel->size();
            QTest::qWait(100);
            return settled;
        }));
        const QRect frame = panel->geometry();
        const QPoint start(frame.right() - c.grip.x(),
                           c.grip.y() < 0 ? frame.center().y() : frame.bottom() - c.grip.y());
        mouse.moveTo(start);
        mouse.button(true);
        // The window manager takes the pointer once asked to resize; moves before that are not its.
        ASSERT_TRUE(waitFor([&] { return mouse.isGrabbed(); }));
        // Moves in ten steps, as a hand would: {60, 50} goes {6, 5} at a time. Multiplying before
        // dividing makes the last step land exactly on the full drag.
        for (int step = 1; step <= 10; ++step) {
            QTest::qWait(20);
            mouse.moveTo(start + c.drag * step / 10);
        }
        mouse.button(false);
        // The window manager resizes from another process, so the new size arrives later. It must
        // grow by exactly the drag, not merely get larger.
        EXPECT_TRUE(waitFor([&] { return panel->size() == before + c.growth; }))
            << "now " << panel->width() << "x" << panel->height() << ", was " << before.width() << "x"
            << before.height();
        // The resize has to count as the user's own, which keeps the panel from being fitted back
        // to its content.
        EXPECT_TRUE(m_controller->fitting().userOverrode());
        // Hiding ends the user's override, so the next case starts from a fitted panel again.
        m_controller->hidePanel();
    }
}

// testing::Bool() supplies false and true. The lambda names the two runs Plain and Composited,
// where gtest would otherwise just number them.
INSTANTIATE_TEST_SUITE_P(Compositing, TranslatorPanelOnX11, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Composited") : std::string("Plain");
                         });

}  // namespace
}  // namespace parlendo
