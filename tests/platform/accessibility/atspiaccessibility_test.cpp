#include "accessibilityswitch.h"
#include "freshprocess.h"
#include "gtktextwindow.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "platform/accessibility/linux/atspibus.h"
#include "platform/appidentity/linux/x11runningapplications.h"
#include "silentbuspeer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace parlendo {
namespace {

using test::focusWindowNamed;
using test::GtkTextWindow;
using test::runToEnd;

constexpr int kWaitMs = 10000;

// What the key listener does as it starts: a display of its own, asked for XInput 2.2.
bool queryXInputOnANewDisplay()
{
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    int major = 2;
    int minor = 2;
    return display && XIQueryVersion(display.get(), &major, &minor) == Success;
}

// The focused element, once one turns up (focus events arrive asynchronously).
AccessibleElementPtr awaitFocusedElement(const AtspiAccessibility &accessibility)
{
    AccessibleElementPtr element;
    if (!QTest::qWaitFor([&] { return (element = accessibility.focusedElement()) != nullptr; }, kWaitMs))
        return nullptr;
    return element;
}

// The focused element once it is one of that process's.
AccessibleElementPtr awaitFocusedElementOf(const AtspiAccessibility &accessibility, qint64 pid)
{
    AccessibleElementPtr element;
    const auto inProcess = [&] { return element && element->processId() == pid; };
    return QTest::qWaitFor([&] { return element = accessibility.focusedElement(), inProcess(); }, kWaitMs) ? element
                                                                                                           : nullptr;
}

// The Qt Widgets window of qt_line_edit_window (a line edit holding "hello field"), ended by its
// pid when dropped.
class QtLineEditWindow {
public:
    enum class Neighbours { none, focusProxies };

    explicit QtLineEditWindow(const QString &title, Neighbours neighbours = Neighbours::none) : m_title(title)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{title};
        if (neighbours == Neighbours::focusProxies)
            arguments << QStringLiteral("proxies");
        m_process.start(QStringLiteral(PARLENDO_QT_LINE_EDIT_WINDOW), arguments);
    }
    ~QtLineEditWindow()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    qint64 pid() const { return m_process.processId(); }
    // Waits for the window to be up, then gives it the input focus.
    bool focus()
    {
        return QTest::qWaitFor([&] { return m_process.canReadLine(); }, kWaitMs)
               && m_process.readLine().startsWith("shown") && focusWindowNamed(m_title);
    }

private:
    QString m_title;
    QProcess m_process;
};

// How long a wait took and how often a 10 ms timer of the GUI thread fired meanwhile.
template <typename Wait>
std::pair<qint64, int> elapsedAndTicks(Wait wait)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    wait();
    return {elapsed.elapsed(), ticks};
}

// A call to an application that never answers ends with an error once its time is up, and the
// GUI thread's timers run on while it waits.
TEST(AtspiBus, AnApplicationThatNeverAnswersHoldsACallOnlyUntilItsTimeIsUp)
{
    const std::shared_ptr<const AtspiBus> bus = AtspiBus::connect();
    ASSERT_TRUE(bus);
    const QDBusMessage address =
        AtspiBus::callSessionBus(QString::fromLatin1(AtspiBus::kLauncherService), QStringLiteral("GetAddress"));
    ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage);
    test::SilentBusPeer silent(address.arguments().constFirst().toString());
    ASSERT_FALSE(silent.awaitReady().isEmpty());
    // The library's own time-out comes first; the wait's deadline a little later at the latest.
    constexpr qint64 kEarliestMs = AtspiBus::kCallTimeoutMs * 9 / 10;
    constexpr qint64 kLatestMs = AtspiBus::kCallTimeoutMs * 3;

    const QDBusMessage call = silent.holdCall();
    QDBusMessage held;
    const auto [heldMs, heldTicks] =
        elapsedAndTicks([&] { held = bus->call(call.service(), call.path(), call.interface(), call.member()); });
    EXPECT_EQ(held.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(silent.awaitTakenCall());
    EXPECT_GE(heldMs, kEarliestMs);
    EXPECT_LT(heldMs, kLatestMs);
    EXPECT_GT(heldTicks, 10);

    QList<QDBusMessage> heldTogether;
    const auto [togetherMs, togetherTicks] = elapsedAndTicks([&] { heldTogether = bus->callAll({call, call}); });
    ASSERT_EQ(heldTogether.size(), 2);
    for (const QDBusMessage &answer : heldTogether)
        EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_GE(togetherMs, kEarliestMs);
    EXPECT_LT(togetherMs, kLatestMs);  // one deadline for both
    EXPECT_GT(togetherTicks, 10);
}

TEST(AtspiAccessibility, TrustedWithTheBusUpAndAccessibilityOn)
{
    AtspiAccessibility accessibility;
    const AccessibilityTrust trust = accessibility.trust();
    EXPECT_TRUE(trust.busAnswers);
    EXPECT_TRUE(trust.enabled);
    EXPECT_TRUE(trust.inputExtensions);
    EXPECT_TRUE(accessibility.requestEnable().ok());
}

// The GUI thread's own X input work (the key listener opens a display and asks for XInput 2)
// goes on while trust is probed in the background: libXi keeps one process-wide table of
// displays that it changes without a lock, so the probe must leave the X extensions alone.
TEST(AtspiAccessibility, TrustProbesBesideTheGuiThreadsXInputQueriesLeaveTheProcessWhole)
{
    AtspiAccessibility accessibility;
    QObject context;
    constexpr int kProbes = 200;
    int answered = 0;
    for (int i = 0; i < kProbes; ++i) {
        accessibility.requestTrust(&context, [&](AccessibilityTrust trust) {
            EXPECT_TRUE(trust.isTrusted());
            ++answered;
        });
        ASSERT_TRUE(queryXInputOnANewDisplay());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered == kProbes; }, kWaitMs));
}

// Whether accessibility is on is followed, not asked each time: a desktop's settings turning it
// off and on again shows in trust() without a new instance.
TEST(AtspiAccessibility, TrustFollowsAccessibilitySwitchedOffAndOnElsewhere)
{
    AtspiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isTrusted());
    {
        const test::AccessibilitySwitchedOff off;
        ASSERT_TRUE(off.switched());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !accessibility.trust().enabled; }, kWaitMs));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessibility.isTrusted(); }, kWaitMs));
}

// The pages and the session poll trust every second or two; the check waits on the accessibility
// services, so its answer comes back later instead.
TEST(AtspiAccessibility, TrustRequestAnswersLaterOnTheGuiThread)
{
    AtspiAccessibility accessibility;
    QObject context;
    std::optional<AccessibilityTrust> answer;
    accessibility.requestTrust(&context, [&](AccessibilityTrust trust) {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        answer = trust;
    });
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWaitMs));
    EXPECT_TRUE(answer->isTrusted());
}

// A process stopped until dropped; the process goes on whatever ends the test.
class StoppedProcess {
public:
    explicit StoppedProcess(qint64 pid) : m_pid(pid), m_stopped(::kill(pid_t(pid), SIGSTOP) == 0) {}
    ~StoppedProcess()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
    }
    bool isStopped() const { return m_stopped; }

private:
    qint64 m_pid;
    bool m_stopped;
};

// libatspi registers our focus listener with a call that waits as long as its previous call was
// allowed to: first in a process, libdbus's default of 25 s, on the GUI thread. A registry that
// did not answer held the start of focus tracking that long.
TEST(AtspiAccessibility, ARegistryThatDoesNotAnswerHoldsTrackingUpOnlyForCallTimeouts)
{
    if (test::rerunAloneInAFreshProcess())
        return;
    const std::shared_ptr<const AtspiBus> bus = AtspiBus::connect();
    ASSERT_TRUE(bus);
    const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
    // The bus starts the registry on the first call to it.
    ASSERT_EQ(bus->call(registryService, QStringLiteral("/org/a11y/atspi/accessible/root"),
                        QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"))
                  .type(),
              QDBusMessage::ReplyMessage);
    const std::optional<qint64> registry = bus->processIdOf(registryService);
    ASSERT_TRUE(registry.has_value());

    QElapsedTimer elapsed;
    {
        const StoppedProcess stopped(*registry);
        ASSERT_TRUE(stopped.isStopped());
        elapsed.start();
        const AtspiAccessibility accessibility;
    }
    EXPECT_LT(elapsed.elapsed(), 10 * AtspiAccessibility::kCallTimeoutMs);
}

TEST(AtspiAccessibility, CapturesTheFocusedTextFieldOfAnotherApplication)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-text-field"), GtkTextWindow::Field::text);
    const std::optional<QRect> frame = window.focus();
    ASSERT_TRUE(frame.has_value()) << window.failure().toStdString();

    const AccessibleElementPtr element = awaitFocusedElement(accessibility);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->processId(), window.pid());
    EXPECT_EQ(element->frame(), frame);
    EXPECT_EQ(element->textValue(), QStringLiteral("hello field"));
    EXPECT_FALSE(element->isPassword());
    EXPECT_EQ(element->role(), QStringLiteral("text"));
}

// A field focused before anyone listened was never announced (an application just started sends
// no focus events until it has learnt who listens); the application is asked instead.
TEST(AtspiAccessibility, FieldFocusedBeforeAnyFocusEventIsFound)
{
    GtkTextWindow window(QStringLiteral("parlendo-unannounced-field"), GtkTextWindow::Field::text);
    const std::optional<QRect> frame = window.focus();
    ASSERT_TRUE(frame.has_value()) << window.failure().toStdString();

    AtspiAccessibility accessibility;
    const AccessibleElementPtr element = accessibility.focusedElement();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->processId(), window.pid());
    EXPECT_EQ(element->frame(), frame);
    EXPECT_EQ(element->textValue(), QStringLiteral("hello field"));
}

// A Qt Widgets panel and button that hand their focus to the field report it focused too, and
// come first in the window: the field is the one found.
TEST(AtspiAccessibility, FieldFocusedBeforeAnyFocusEventIsFoundAmongWidgetsSharingItsFocus)
{
    QtLineEditWindow window(QStringLiteral("parlendo-proxied-field"), QtLineEditWindow::Neighbours::focusProxies);
    ASSERT_TRUE(window.focus());
    {
        const AtspiAccessibility settling;
        ASSERT_NE(awaitFocusedElementOf(settling, window.pid()), nullptr);
    }

    const AtspiAccessibility accessibility;  // has heard no focus event
    const AccessibleElementPtr element = accessibility.focusedElement();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->processId(), window.pid());
    EXPECT_EQ(element->textValue(), QStringLiteral("hello field"));
}

TEST(AtspiAccessibility, PasswordFieldIsRecognisedAndNeverRead)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-password-field"), GtkTextWindow::Field::password);
    ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();

    const AccessibleElementPtr element = awaitFocusedElement(accessibility);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->processId(), window.pid());
    EXPECT_TRUE(element->isPassword());
    EXPECT_EQ(element->textValue(), std::nullopt);
}

TEST(AtspiAccessibility, FieldLeftBehindIsNotReportedOnceOurWindowIsActive)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-left-behind"), GtkTextWindow::Field::text);
    ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();
    ASSERT_NE(awaitFocusedElement(accessibility), nullptr);

    // Our own window exposes itself through our bridge (accessibility is forced on in tests);
    // the answer must come without a call into it.
    QWindow own;
    own.setTitle(QStringLiteral("parlendo-own-window"));
    own.resize(200, 100);
    own.show();
    ASSERT_TRUE(focusWindowNamed(own.title()));

    AccessibleElementPtr element;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            element = accessibility.focusedElement();
            return element && element->processId() != window.pid();
        },
        kWaitMs));
    EXPECT_EQ(element->processId(), QCoreApplication::applicationPid());
    EXPECT_EQ(element->textValue(), std::nullopt);
    EXPECT_EQ(element->frame(), std::nullopt);
}

// The window the user works in is told from X alone: a window that names no process, or whose
// focus sits on a window inside it, is still the top-level window.
TEST(AtspiAccessibility, ActiveWindowIsTheTopLevelWindowHoldingTheFocus)
{
    AtspiAccessibility accessibility;
    QWindow own;
    own.setTitle(QStringLiteral("parlendo-active-window"));
    own.resize(200, 100);
    QWindow inner(&own);
    inner.setGeometry(10, 10, 50, 50);
    own.show();
    inner.show();
    ASSERT_TRUE(focusWindowNamed(own.title()));
    const quint64 topLevel = own.winId();
    EXPECT_EQ(accessibility.activeWindow(), topLevel);
    EXPECT_EQ(accessibility.activeProcessId(), QCoreApplication::applicationPid());

    ASSERT_TRUE(runToEnd(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(topLevel),
                                                   QStringLiteral("-remove"), QStringLiteral("_NET_WM_PID")}));
    EXPECT_EQ(accessibility.activeWindow(), topLevel);
    EXPECT_EQ(accessibility.activeProcessId(), std::nullopt);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inner));
    ASSERT_TRUE(runToEnd(QStringLiteral("xdotool"),
                         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(inner.winId())}));
    EXPECT_EQ(accessibility.activeWindow(), topLevel);
}

TEST(AtspiAccessibility, ElementsOfOneApplicationShareTheirApplicationId)
{
    AtspiAccessibility accessibility;
    GtkTextWindow gtk(QStringLiteral("parlendo-application-gtk"), GtkTextWindow::Field::text);
    ASSERT_TRUE(gtk.focus().has_value()) << gtk.failure().toStdString();
    const AccessibleElementPtr text = awaitFocusedElementOf(accessibility, gtk.pid());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(runToEnd(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")}));
    AccessibleElementPtr password;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (password = accessibility.focusedElement()) && password->isPassword(); },
                                kWaitMs));

    QtLineEditWindow qt(QStringLiteral("parlendo-application-qt"));
    ASSERT_TRUE(qt.focus());
    const AccessibleElementPtr other = awaitFocusedElementOf(accessibility, qt.pid());
    ASSERT_NE(other, nullptr);

    EXPECT_FALSE(text->applicationId().isEmpty());
    EXPECT_EQ(password->applicationId(), text->applicationId());
    EXPECT_NE(other->applicationId(), text->applicationId());
    EXPECT_FALSE(other->applicationId().isEmpty());
}

const QString kWritten = QStringLiteral("written meanwhile");

// An application that is stopped (or busy) does not answer a write in time, yet it holds the
// write and applies it once it runs: the write is neither done nor failed.
TEST(AtspiElement, AWriteAStoppedApplicationDoesNotAnswerIsUnknownAndLandsOnceItRuns)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-stopped-write"), GtkTextWindow::Field::text);
    ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();
    const AccessibleElementPtr element = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->textValue(), QStringLiteral("hello field"));
    {
        const StoppedProcess stopped(window.pid());
        ASSERT_TRUE(stopped.isStopped());
        const Result<void> write = element->setTextValue(kWritten);
        ASSERT_FALSE(write.ok());
        EXPECT_EQ(write.error().code, QStringLiteral("accessibility.write-unknown"));
        const Result<std::optional<QString>> read = element->readText();
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, QStringLiteral("accessibility.read-failed"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return element->textValue() == kWritten; }, kWaitMs));
}

// An application gone never applies the write: that is a failure, not an unknown.
TEST(AtspiElement, AWriteToAnApplicationGoneFails)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-gone-write"), GtkTextWindow::Field::text);
    ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();
    const AccessibleElementPtr element = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->textValue(), QStringLiteral("hello field"));
    ASSERT_EQ(::kill(pid_t(window.pid()), SIGKILL), 0);

    for (const auto &write : {element->setTextValue(kWritten), element->insertText(0, kWritten)}) {
        ASSERT_FALSE(write.ok());
        EXPECT_EQ(write.error().code, QStringLiteral("accessibility.write-failed"));
    }
}

// Insertions into "hello field", one after another, counted in characters: the toolkits count
// InsertText's length and offsets differently, and one character here lies outside the BMP.
void expectInsertionsLandExactly(AccessibleElement &element)
{
    struct Step {
        int position;
        QString text;
        QString expected;
    };
    const Step steps[] = {
        {11, QStringLiteral("，世界。"), QStringLiteral("hello field，世界。")},
        {5, QStringLiteral("😀"), QStringLiteral("hello😀 field，世界。")},
        {6, QStringLiteral("，"), QStringLiteral("hello😀， field，世界。")},
        {0, QStringLiteral("«"), QStringLiteral("«hello😀， field，世界。")},
    };
    ASSERT_EQ(element.textValue(), QStringLiteral("hello field"));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.expected.toStdString());
        const Result<void> insert = element.insertText(step.position, step.text);
        EXPECT_TRUE(insert.ok()) << insert.error().logText().toStdString();
        EXPECT_EQ(element.textValue(), step.expected);
    }
}

TEST(AtspiElement, InsertsTextExactlyIntoAGtkField)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-insert-gtk"), GtkTextWindow::Field::text);
    ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();
    const AccessibleElementPtr element = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(element, nullptr);
    expectInsertionsLandExactly(*element);
}

TEST(AtspiElement, InsertsTextExactlyIntoAQtField)
{
    AtspiAccessibility accessibility;
    QtLineEditWindow window(QStringLiteral("parlendo-insert-qt"));
    ASSERT_TRUE(window.focus());
    const AccessibleElementPtr element = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(element, nullptr);
    expectInsertionsLandExactly(*element);
}

// In a Wayland session X11 sees no native window: the application in front is the one whose
// window AT-SPI reports active, also to scene detection. (Xvfb has no window manager, so X11's
// _NET_ACTIVE_WINDOW names nothing here.)
TEST(AtspiFrontWindow, TheApplicationInFrontIsTheOneWhoseWindowIsActive)
{
    AtspiAccessibility accessibility;
    accessibility.followWaylandSession();
    X11RunningApplications applications;
    applications.setFrontWindow(&accessibility.frontWindow());
    const auto awaitInFront = [&](qint64 pid) {
        return QTest::qWaitFor([&] { return accessibility.activeProcessId() == pid; }, kWaitMs);
    };

    GtkTextWindow first(QStringLiteral("parlendo-front-first"), GtkTextWindow::Field::text);
    ASSERT_TRUE(first.focus().has_value()) << first.failure().toStdString();
    ASSERT_TRUE(awaitInFront(first.pid()));
    EXPECT_EQ(accessibility.activeWindow(), std::nullopt);
    EXPECT_EQ(applications.activeWindowPid(), first.pid());
    EXPECT_NE(awaitFocusedElementOf(accessibility, first.pid()), nullptr);

    GtkTextWindow second(QStringLiteral("parlendo-front-second"), GtkTextWindow::Field::text);
    ASSERT_TRUE(second.focus().has_value()) << second.failure().toStdString();
    ASSERT_TRUE(awaitInFront(second.pid()));
    EXPECT_EQ(applications.activeWindowPid(), second.pid());

    ASSERT_TRUE(focusWindowNamed(QStringLiteral("parlendo-front-first")));
    EXPECT_TRUE(awaitInFront(first.pid()));
}

// No event tells of a window made active before anyone listened: the applications are asked.
TEST(AtspiFrontWindow, AWindowActiveBeforeAnyEventIsFound)
{
    GtkTextWindow window(QStringLiteral("parlendo-front-unannounced"), GtkTextWindow::Field::text);
    ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();

    AtspiAccessibility accessibility;
    accessibility.followWaylandSession();
    EXPECT_EQ(accessibility.activeProcessId(), window.pid());
}

// Where no window is active (the last one closed, or one without accessibility in front), the
// application is unknown rather than the one seen last.
TEST(AtspiFrontWindow, NoActiveWindowIsNoApplication)
{
    AtspiAccessibility accessibility;
    accessibility.followWaylandSession();
    {
        GtkTextWindow window(QStringLiteral("parlendo-front-closed"), GtkTextWindow::Field::text);
        ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return accessibility.activeProcessId() == window.pid(); }, kWaitMs));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !accessibility.activeProcessId(); }, kWaitMs));
    EXPECT_EQ(accessibility.focusedElement(), nullptr);
}

// Our own window in front is told without a call into our own bridge.
TEST(AtspiFrontWindow, OurOwnWindowInFrontIsOurProcess)
{
    AtspiAccessibility accessibility;
    accessibility.followWaylandSession();
    GtkTextWindow window(QStringLiteral("parlendo-front-before-own"), GtkTextWindow::Field::text);
    ASSERT_TRUE(window.focus().has_value()) << window.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibility.activeProcessId() == window.pid(); }, kWaitMs));

    QWindow own;
    own.setTitle(QStringLiteral("parlendo-front-own"));
    own.resize(200, 100);
    own.show();
    ASSERT_TRUE(focusWindowNamed(own.title()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessibility.activeProcessId() == QCoreApplication::applicationPid(); },
                                kWaitMs));
}

}  // namespace
}  // namespace parlendo
