/*
 * Runs the KGlobalAccel hotkey source against a real KWin. Keys typed on a fake-input keyboard
 * pass through KWin and kglobalaccel and come back over D-Bus as modifier changes and binding
 * answers, which a Recorder collects. The usual order is to start the source with its watched
 * keys, take the binding answer, type, settle, and then compare the whole list of changes.
 * Settling has to come before that comparison, since the signals arrive later than the keys. The
 * test that ends the compositor runs a private KWin on a private bus, so the shared one survives
 * it.
 */
#include "gtktextwindow.h"
#include "kwinuserkeyboard.h"
#include "platform/keyinjection/kwin/fakeinputkeyinjector.h"
#include "platform/keys/kwin/kglobalaccelkeysource.h"
#include "platform/wayland/waylandconnection.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <signal.h>
#include <wayland-client.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace parlendo {
namespace {

// The longest wait for one D-Bus call or one condition, in milliseconds. A wait ends as soon as
// its condition holds, so this much time passes only on the way to a failure.
constexpr int kWaitMs = 10000;

using Change = std::pair<quint16, quint64>;
// The first value is the key and the second the modifier flags told with it. A release carries 0
// even while Shift is still down, which the row ShiftHeldBeforeTheKey relies on.
const Change kRightControlDown{ModifierKey::RightControl, ModifierFlag::Control};
const Change kRightControlUp{ModifierKey::RightControl, 0};
const Change kShiftedRightControlDown{ModifierKey::RightControl, ModifierFlag::Control | ModifierFlag::Shift};
// Control is bound alone and with Shift. Binding states are compared whole, so the answer must
// list both triggers in this order.
const QStringList kControlTriggers{QStringLiteral("Ctrl"), QStringLiteral("Shift+Ctrl")};

// The user's keyboard: a fake-input device of its own, which KWin merges with every other keyboard,
// ours included.
using UserKeyboard = test::KWinUserKeyboard;

// A failed or timed-out call does not throw: it comes back as an error message, so callers that
// care about the outcome compare type() with ReplyMessage.
QDBusMessage kglobalaccelCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                       QStringLiteral("org.kde.KGlobalAccel"), method);
    call.setArguments(arguments);
    // QDBus::Block waits without running the event loop, so shortcut signals that arrive meanwhile
    // stay queued and reach no slot until events are processed.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kWaitMs);
}

// Every shortcut signal the keys sent so far caused has been delivered: kglobalaccel answers a
// call only after the signals of every key KWin took before it.
void settle(UserKeyboard &keyboard)
{
    // The keys travel on the Wayland connection and the call below on D-Bus. Without this
    // roundtrip the call could reach kglobalaccel before KWin has taken the keys, and its answer
    // would prove nothing about them.
    keyboard.roundtrip();
    (void)kglobalaccelCall(QStringLiteral("allComponents"));
    // The signals are queued in this process by now; this hands them to the recorder's slots.
    QCoreApplication::processEvents();
}

// An error reply counts as absence, whatever its cause, so a timeout reads the same as an unknown
// component.
bool componentExists(const QString &component)
{
    return kglobalaccelCall(QStringLiteral("getComponent"), {component}).type() == QDBusMessage::ReplyMessage;
}

// A KWin of its own with its own session bus, for a test that ends it: started by the test
// services' script, stopped when dropped.
class PrivateKWin {
public:
    // An early return leaves the addresses empty, which isRunning() turns into false, so a test
    // checks that once instead of each step here.
    PrivateKWin()
    {
        // The script is not run without a valid folder, since it gets that folder as its argument
        // and leaves its files there.
        m_started = m_dir.isValid() && run(QStringLiteral("start"));
        QFile env(m_dir.filePath(QStringLiteral("kwin.env")));
        if (!m_started || !env.open(QIODevice::ReadOnly))
            return;
        QString runtimeDir;
        QString display;
        for (const QByteArray &line : env.readAll().split('\n')) {
            // Only the first '=' splits name from value, because a bus address holds more of them:
            // "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus" gives "unix:path=/tmp/bus".
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(QLatin1String("DBUS_SESSION_BUS_ADDRESS=")))
                m_busAddress = text.section(QLatin1Char('='), 1);
            else if (text.startsWith(QLatin1String("XDG_RUNTIME_DIR=")))
                runtimeDir = text.section(QLatin1Char('='), 1);
            else if (text.startsWith(QLatin1String("WAYLAND_DISPLAY=")))
                display = text.section(QLatin1Char('='), 1);
        }
        // A full path such as "/tmp/run/wayland-1" lets a client in this process reach the private
        // display although its own XDG_RUNTIME_DIR names another folder.
        m_waylandSocket = runtimeDir + QLatin1Char('/') + display;
    }
    // Runs after a failed start and after endCompositor() too, as the session bus may still be
    // there. The folder outlives this call, because members are destroyed after the destructor's
    // body.
    ~PrivateKWin() { run(QStringLiteral("stop")); }

    // Tells how the start went and does not change when endCompositor() succeeds.
    bool isRunning() const { return m_started && !m_busAddress.isEmpty(); }
    const QString &busAddress() const { return m_busAddress; }
    const QString &waylandSocket() const { return m_waylandSocket; }

    // Ends the compositor, and kglobalaccel with it; its session bus stays.
    bool endCompositor()
    {
        // The file lists several processes, one to a line with the pid first. The name in /proc
        // picks the compositor out of them, so that the bus is not ended with it.
        QFile pids(m_dir.filePath(QStringLiteral("kwin.pids")));
        if (!pids.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : pids.readAll().split('\n')) {
            // An empty line, such as the one after the last line break, gives 0. The check for pid
            // > 0 matters: kill(0, ...) would signal the test's own process group.
            const pid_t pid = line.split(' ').value(0).toInt();
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (pid > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "kwin_wayland")
                return ::kill(pid, SIGTERM) == 0;
        }
        return false;
    }

private:
    // Blocks until the script ends. A script that cannot be started or that crashes gives a
    // negative value, so just an exit code of 0 counts as success.
    bool run(const QString &action)
    {
        return QProcess::execute(QStringLiteral("bash"),
                                 {QStringLiteral(PARLENDO_SOURCE_DIR "/tests/support/services.sh"), action,
                                  QStringLiteral("kwin"), m_dir.path()})
               == 0;
    }

    QTemporaryDir m_dir;
    bool m_started = false;
    QString m_busAddress;
    QString m_waylandSocket;
};

// Binds `qtKey` for a component of another program, and removes it again.
class OtherProgramShortcut {
public:
    // Registers the action first and then asks for the key. The four strings identify the action
    // and name it for display; unregistering needs the first two alone.
    OtherProgramShortcut(QString component, QString action, int qtKey)
        : m_id{std::move(component), std::move(action), QStringLiteral("Other"), QStringLiteral("Other action")}
    {
        kglobalaccelCall(QStringLiteral("doRegister"), {m_id});
        const QDBusMessage set =
            kglobalaccelCall(QStringLiteral("setShortcut"), {m_id, QVariant::fromValue(QList<int>{qtKey}), 6u});
        // The reply holds the keys actually granted, which can differ from those asked for. A
        // missing or empty list compares unequal, so isBound() is true for exactly the one key
        // wanted.
        m_bound = set.type() == QDBusMessage::ReplyMessage
                  && qdbus_cast<QList<int>>(set.arguments().value(0)) == QList<int>{qtKey};
    }
    // Gives the key back even if binding it failed. Otherwise Control would stay taken in the
    // shared session and later tests would be refused.
    ~OtherProgramShortcut() { kglobalaccelCall(QStringLiteral("unregister"), {m_id[0], m_id[1]}); }
    bool isBound() const { return m_bound; }

private:
    QStringList m_id;
    bool m_bound = false;
};

// The source under test, what it reported, and waits for its answers.
class Recorder {
public:
    // m_context is the receiver, so the connections end with the recorder or with the source,
    // whichever goes first. A test can therefore destroy the source and still read what was
    // recorded.
    explicit Recorder(KGlobalAccelKeySource &source)
    {
        QObject::connect(&source, &ModifierKeySource::modifiersChanged, &m_context,
                         [this](quint16 code, quint64 flags) { changes.emplace_back(code, flags); });
        QObject::connect(&source, &ModifierKeySource::bindingChanged, &m_context,
                         [this](const KeyBindingState &state) { bindings.push_back(state); });
    }
    // The next answer of the desktop, after those seen so far.
    std::optional<KeyBindingState> awaitBinding()
    {
        // Answers are taken one by one, even if several have already arrived. With two recorded
        // and none taken, the first call returns bindings[0] at once and the second bindings[1]; a
        // third would wait for a new one.
        const std::size_t seen = m_bindingsTaken;
        if (!QTest::qWaitFor([&] { return bindings.size() > seen; }, kWaitMs))
            return std::nullopt;
        m_bindingsTaken = seen + 1;
        return bindings[seen];
    }

    std::vector<Change> changes;
    std::vector<KeyBindingState> bindings;

private:
    // Declared after the two vectors and so destroyed before them: no slot can append to a vector
    // that is already gone.
    QObject m_context;
    std::size_t m_bindingsTaken = 0;
};

// An empty reason marks success; a refusal or a loss carries a reason and no triggers.
KeyBindingState bound(QStringList triggers) { return {KGlobalAccelKeySource::kCarrier, {}, std::move(triggers)}; }

// The user's keyboard and the source under test, with what it reported.
struct KeysUnderKWin {
    // Starts the source watching `watched`; the desktop's answer comes through recorded.
    testing::AssertionResult start(const QList<quint16> &watched)
    {
        if (!keyboard.isReady())
            return testing::AssertionFailure() << keyboard.failure().toStdString();
        // The keys are set before the start, so the first answer already speaks of them.
        source->watchKeys(watched);
        const Result<void> started = source->start();
        if (!started)
            return testing::AssertionFailure() << started.error().logText().toStdString();
        return testing::AssertionSuccess();
    }

    UserKeyboard keyboard;
    // Held by pointer so that a test can destroy the source while the keyboard and the recorder
    // live on.
    std::unique_ptr<KGlobalAccelKeySource> source = std::make_unique<KGlobalAccelKeySource>();
    // The order of the members counts: the source must exist before it is connected here, and the
    // recorder goes first at the end, so it hears nothing from the source's destructor.
    Recorder recorded{*source};
};

// One row: the keys to watch, the triggers the answer must list, the keys typed in order, and the
// complete list of changes expected from them.
struct KeysCase {
    const char *name;
    QList<quint16> watched;
    QStringList triggers;
    std::vector<std::pair<std::uint32_t, bool>> keys;  // evdev key, pressed
    std::vector<Change> expected;
};

// An extra or missing change fails a row, and an empty list asks for silence. Control, Shift and
// Alt are not told apart by side, so a tap of Left Control reports a watched Right Control. With
// both sides watched, one press gives two changes in the order watched. Super does keep its sides:
// in CommandSidesApart four key events give two changes, both from the right key.
const KeysCase kKeysCases[] = {
    {"HeldRightControl",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_RIGHTCTRL, true}, {KEY_RIGHTCTRL, false}},
     {kRightControlDown, kRightControlUp}},
    {"DoubleTap",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_RIGHTCTRL, true}, {KEY_RIGHTCTRL, false}, {KEY_RIGHTCTRL, true}, {KEY_RIGHTCTRL, false}},
     {kRightControlDown, kRightControlUp, kRightControlDown, kRightControlUp}},
    {"LeftControlCannotBeToldFromRight",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_LEFTCTRL, true}, {KEY_LEFTCTRL, false}},
     {kRightControlDown, kRightControlUp}},
    {"BothSidesWatchedBothReported",
     {ModifierKey::RightControl, ModifierKey::LeftControl},
     kControlTriggers,
     {{KEY_RIGHTCTRL, true}, {KEY_RIGHTCTRL, false}},
     {kRightControlDown,
      {ModifierKey::LeftControl, ModifierFlag::Control},
      kRightControlUp,
      {ModifierKey::LeftControl, 0}}},
    {"BothControlsHeldGiveOnePress",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_LEFTCTRL, true}, {KEY_RIGHTCTRL, true}, {KEY_RIGHTCTRL, false}, {KEY_LEFTCTRL, false}},
     {kRightControlDown, kRightControlUp}},
    {"ChordEndsTheHold",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_RIGHTCTRL, true}, {KEY_C, true}, {KEY_C, false}, {KEY_RIGHTCTRL, false}},
     {kRightControlDown, kRightControlUp}},
    // The translating road: Shift held, then the key.
    {"ShiftHeldBeforeTheKey",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_LEFTSHIFT, true}, {KEY_RIGHTCTRL, true}, {KEY_RIGHTCTRL, false}, {KEY_LEFTSHIFT, false}},
     {kShiftedRightControlDown, kRightControlUp}},
    {"ShiftAfterTheKeyLeavesThePressAsItWas",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_RIGHTCTRL, true}, {KEY_LEFTSHIFT, true}, {KEY_LEFTSHIFT, false}, {KEY_RIGHTCTRL, false}},
     {kRightControlDown, kRightControlUp}},
    {"ShiftHeldBeforeAlt",
     {ModifierKey::RightOption},
     {"Alt", "Shift+Alt"},
     {{KEY_RIGHTSHIFT, true}, {KEY_RIGHTALT, true}, {KEY_RIGHTALT, false}, {KEY_RIGHTSHIFT, false}},
     {{ModifierKey::RightOption, ModifierFlag::Option | ModifierFlag::Shift}, {ModifierKey::RightOption, 0}}},
    {"ShiftHeldBeforeSuper",
     {ModifierKey::LeftCommand},
     {"Left Super", "Shift+Left Super"},
     {{KEY_LEFTSHIFT, true}, {KEY_LEFTMETA, true}, {KEY_LEFTMETA, false}, {KEY_LEFTSHIFT, false}},
     {{ModifierKey::LeftCommand, ModifierFlag::Command | ModifierFlag::Shift}, {ModifierKey::LeftCommand, 0}}},
    {"UnwatchedModifierSaysNothing",
     {ModifierKey::RightControl},
     kControlTriggers,
     {{KEY_RIGHTSHIFT, true}, {KEY_RIGHTSHIFT, false}},
     {}},
    {"FunctionBoundAsControl",
     {ModifierKey::Function},
     kControlTriggers,
     {{KEY_RIGHTCTRL, true}, {KEY_RIGHTCTRL, false}},
     {{ModifierKey::Function, ModifierFlag::Function}, {ModifierKey::Function, 0}}},
    {"ShiftEitherSide",
     {ModifierKey::LeftShift},
     {"Shift"},
     {{KEY_RIGHTSHIFT, true}, {KEY_RIGHTSHIFT, false}},
     {{ModifierKey::LeftShift, ModifierFlag::Shift}, {ModifierKey::LeftShift, 0}}},
    {"OptionEitherSide",
     {ModifierKey::RightOption},
     {"Alt", "Shift+Alt"},
     {{KEY_LEFTALT, true}, {KEY_LEFTALT, false}},
     {{ModifierKey::RightOption, ModifierFlag::Option}, {ModifierKey::RightOption, 0}}},
    {"CommandSidesApart",
     {ModifierKey::RightCommand},
     {"Right Super", "Shift+Right Super"},
     {{KEY_LEFTMETA, true}, {KEY_LEFTMETA, false}, {KEY_RIGHTMETA, true}, {KEY_RIGHTMETA, false}},
     {{ModifierKey::RightCommand, ModifierFlag::Command}, {ModifierKey::RightCommand, 0}}},
    // Two taps, so the lock ends as it was for the tests after this one.
    {"CapsLockTappedTwice",
     {ModifierKey::CapsLock},
     {"Caps Lock", "Shift+Caps Lock"},
     {{KEY_CAPSLOCK, true}, {KEY_CAPSLOCK, false}, {KEY_CAPSLOCK, true}, {KEY_CAPSLOCK, false}},
     {{ModifierKey::CapsLock, ModifierFlag::CapsLock},
      {ModifierKey::CapsLock, 0},
      {ModifierKey::CapsLock, ModifierFlag::CapsLock},
      {ModifierKey::CapsLock, 0}}},
};

// GoogleTest finds this by the argument's type and prints the row's name in a failure instead of
// its raw bytes.
void PrintTo(const KeysCase &c, std::ostream *out) { *out << c.name; }

class KGlobalAccelKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(KGlobalAccelKeys, ReportsTheBoundKeysPressesAndReleases)
{
    const KeysCase &c = GetParam();
    KeysUnderKWin kwin;
    ASSERT_TRUE(kwin.start(c.watched));
    // Keys typed before this answer could arrive while nothing is bound yet. A timeout gives an
    // empty optional, which equals no state and so fails here.
    EXPECT_EQ(kwin.recorded.awaitBinding(), bound(c.triggers));

    for (const auto &[key, pressed] : c.keys)
        pressed ? kwin.keyboard.press(key) : kwin.keyboard.release(key);
    settle(kwin.keyboard);
    EXPECT_EQ(kwin.recorded.changes, c.expected);
}

// The row names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(UnderKWin, KGlobalAccelKeys, testing::ValuesIn(kKeysCases),
                         [](const testing::TestParamInfo<KeysCase> &info) { return std::string(info.param.name); });

struct OwnKeysCase {
    const char *name;
    bool told;             // the injector tells the source when our keys go out
    bool userHoldsBefore;  // the user pressed the hotkey before our paste
    std::vector<Change> expected;
};

const OwnKeysCase kOwnKeysCases[] = {
    {"PasteChordToldIsIgnored", true, false, {}},
    // Without the hook the paste chord's Control is the user's: what the hook keeps out.
    {"PasteChordUntoldLooksLikeTheUsers", false, false, {kRightControlDown, kRightControlUp}},
    // kglobalaccel ends the user's press at our V's release: the press gets its release, no second
    // press follows.
    {"PasteChordEndsAPressSeenBefore", true, true, {kRightControlDown, kRightControlUp}},
};

void PrintTo(const OwnKeysCase &c, std::ostream *out) { *out << c.name; }

class KGlobalAccelOwnKeys : public testing::TestWithParam<OwnKeysCase> {};

// The injector is a second fake-input device beside the user's keyboard. KWin merges the two, so
// the source can tell them apart only by what the observer says.
TEST_P(KGlobalAccelOwnKeys, OurPasteChordIsNoPressOfTheUsers)
{
    const OwnKeysCase &c = GetParam();
    KeysUnderKWin kwin;
    ASSERT_TRUE(kwin.start({ModifierKey::RightControl}));
    ASSERT_EQ(kwin.recorded.awaitBinding(), bound(kControlTriggers));
    FakeInputKeyInjector injector;
    ASSERT_TRUE(injector.open().ok());
    // The observer keeps a reference to the source. That holds because the injector is declared
    // after kwin and is destroyed before it.
    if (c.told)
        injector.setSendingObserver([&source = *kwin.source](bool sending) { source.setOwnKeysSending(sending); });

    if (c.userHoldsBefore) {
        kwin.keyboard.press(KEY_RIGHTCTRL);
        // Makes sure the user's press has been reported before the paste begins, so the expected
        // order of changes does not depend on timing.
        settle(kwin.keyboard);
    }
    ASSERT_TRUE(injector.postPaste(PasteChord::control, {}).ok());
    settle(kwin.keyboard);
    if (c.userHoldsBefore) {
        // The paste has already ended this press. Letting go of the key now must add no second
        // release.
        kwin.keyboard.release(KEY_RIGHTCTRL);
        settle(kwin.keyboard);
    }
    EXPECT_EQ(kwin.recorded.changes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(UnderKWin, KGlobalAccelOwnKeys, testing::ValuesIn(kOwnKeysCases),
                         [](const testing::TestParamInfo<OwnKeysCase> &info) { return std::string(info.param.name); });

TEST(KGlobalAccelKeySource, RebindsWhenOtherKeysAreWatched)
{
    KeysUnderKWin kwin;
    ASSERT_TRUE(kwin.start({ModifierKey::RightControl}));
    ASSERT_EQ(kwin.recorded.awaitBinding(), bound(kControlTriggers));

    // Changed on the running source, without a stop or a new start. The next awaitBinding() takes
    // the second answer, not the first one again.
    kwin.source->watchKeys({ModifierKey::RightShift});
    EXPECT_EQ(kwin.recorded.awaitBinding(), bound({"Shift"}));
    // Right Control is tapped first: if its old binding were still there, its changes would stand
    // before those of Shift and the lists would differ.
    kwin.keyboard.tap(KEY_RIGHTCTRL);
    kwin.keyboard.tap(KEY_RIGHTSHIFT);
    settle(kwin.keyboard);
    EXPECT_EQ(kwin.recorded.changes,
              (std::vector<Change>{{ModifierKey::RightShift, ModifierFlag::Shift}, {ModifierKey::RightShift, 0}}));
}

TEST(KGlobalAccelKeySource, ControlChordsStillReachTheWindowInFront)
{
    // Set before the window is made, since GTK chooses its backend when it starts.
    qputenv("GDK_BACKEND", "wayland");
    test::GtkTextWindow window(QStringLiteral("kglobalaccel chord target"), test::GtkTextWindow::Field::text);
    ASSERT_TRUE(window.awaitFocus()) << window.failure().toStdString();
    KeysUnderKWin kwin;
    ASSERT_TRUE(kwin.start({ModifierKey::RightControl}));
    ASSERT_EQ(kwin.recorded.awaitBinding(), bound(kControlTriggers));

    // KWin keeps the bound Control's own press from the window, yet the window must still read
    // Ctrl+A as select-all: the typed z then replaces the whole text.
    kwin.keyboard.press(KEY_RIGHTCTRL);
    // If the window missed the Control, this A would be typed as a letter and the text would hold
    // an "a" beside the "z".
    kwin.keyboard.tap(KEY_A);
    kwin.keyboard.release(KEY_RIGHTCTRL);
    kwin.keyboard.tap(KEY_Z);
    QString text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The window shows its text some time after the key, so it is asked again and again.
            // An answer that cannot be read counts as empty text and leads to another try.
            text = window.currentText().value_or(QString());
            return text == QStringLiteral("z");
        },
        kWaitMs))
        << text.toStdString();
}

TEST(KGlobalAccelKeySource, AKeyAnotherProgramHoldsIsRefused)
{
    // Takes Control before the source asks for it. Declared first, it is also destroyed last, so
    // the key stays taken for the whole test.
    OtherProgramShortcut other(QStringLiteral("otherprogram"), QStringLiteral("grab"), Qt::Key_Control);
    ASSERT_TRUE(other.isBound());
    KeysUnderKWin kwin;
    ASSERT_TRUE(kwin.start({ModifierKey::RightControl}));

    // start() succeeds all the same: the refusal is kglobalaccel's later answer, not an error of
    // the start.
    const std::optional<KeyBindingState> answer = kwin.recorded.awaitBinding();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->reason, QStringLiteral("refused"));
    EXPECT_TRUE(answer->triggers.isEmpty());
    kwin.keyboard.tap(KEY_RIGHTCTRL);
    settle(kwin.keyboard);
    EXPECT_TRUE(kwin.recorded.changes.empty());
    // Nothing of ours stays behind in the user's shortcut settings.
    EXPECT_TRUE(QTest::qWaitFor([] { return !componentExists(KGlobalAccelKeySource::kComponent); }, kWaitMs));
}

struct EndCase {
    const char *name;
    bool destroy;  // the source is destroyed instead of stopped
};

void PrintTo(const EndCase &c, std::ostream *out) { *out << c.name; }

class KGlobalAccelEnd : public testing::TestWithParam<EndCase> {};

// Stopping and destroying have to clean up equally well, leftovers of an earlier run included.
TEST_P(KGlobalAccelEnd, LeavesNothingRegistered)
{
    // What an earlier run that ended without removing its shortcuts left behind.
    const QStringList leftover{KGlobalAccelKeySource::kComponent, QStringLiteral("shift"), QStringLiteral("ParlendoAi"),
                               QStringLiteral("Shift key")};
    // The leftover is bound to Shift, a key this test never watches, so removing just the
    // shortcuts of the watched keys would leave the component behind.
    kglobalaccelCall(QStringLiteral("doRegister"), {leftover});
    kglobalaccelCall(QStringLiteral("setShortcut"), {leftover, QVariant::fromValue(QList<int>{Qt::Key_Shift}), 6u});

    KeysUnderKWin kwin;
    ASSERT_TRUE(kwin.start({ModifierKey::RightControl}));
    ASSERT_EQ(kwin.recorded.awaitBinding(), bound(kControlTriggers));
    // Shows that the component was there. Without this, the check for its absence further down
    // could pass although nothing was ever registered.
    ASSERT_TRUE(componentExists(KGlobalAccelKeySource::kComponent));

    if (GetParam().destroy) {
        kwin.source.reset();
    } else {
        kwin.source->stop();
        kwin.keyboard.tap(KEY_RIGHTCTRL);
        settle(kwin.keyboard);
        // A binding that outlived stop() would have reported this tap. No key was typed before it,
        // so the list must still be empty.
        EXPECT_TRUE(kwin.recorded.changes.empty());
    }
    // kglobalaccel drops an empty component when it next saves its settings.
    EXPECT_TRUE(QTest::qWaitFor([] { return !componentExists(KGlobalAccelKeySource::kComponent); }, kWaitMs));
    const QDBusMessage all = kglobalaccelCall(QStringLiteral("allComponents"));
    // Checked before the loop, because an error reply gives an empty list and the loop would then
    // pass without looking at anything.
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(all.arguments().value(0)))
        EXPECT_FALSE(path.path().endsWith(QLatin1String("/parlendoai")));
}

INSTANTIATE_TEST_SUITE_P(UnderKWin, KGlobalAccelEnd,
                         testing::Values(EndCase{"Stopped", false}, EndCase{"Destroyed", true}),
                         [](const testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

TEST(KGlobalAccelKeySource, ALostKGlobalAccelLetsTheHeldKeyGo)
{
    // Declared first so that it is destroyed last: the source and the keyboard close their
    // connections before the script stops the session.
    PrivateKWin kwin;
    ASSERT_TRUE(kwin.isRunning());
    UserKeyboard keyboard(kwin.waylandSocket());
    ASSERT_TRUE(keyboard.isReady()) << keyboard.failure().toStdString();
    const QString busName = QStringLiteral("private-kwin");
    {
        // The source lives in an inner scope so that it has let go of the named connection before
        // disconnectFromBus() drops it.
        KGlobalAccelKeySource source(QDBusConnection::connectToBus(kwin.busAddress(), busName));
        Recorder recorded(source);
        source.watchKeys({ModifierKey::RightControl});
        ASSERT_TRUE(source.start().ok());
        ASSERT_EQ(recorded.awaitBinding(), bound(kControlTriggers));
        keyboard.press(KEY_RIGHTCTRL);
        // The press has to be reported before the compositor ends, or there would be no held key
        // to let go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorded.changes.empty(); }, kWaitMs));

        ASSERT_TRUE(kwin.endCompositor());
        // The bus itself stays up, so the source has to notice that the service went away; it
        // cannot count on a broken connection.
        EXPECT_EQ(recorded.awaitBinding(),
                  (KeyBindingState{KGlobalAccelKeySource::kCarrier, QStringLiteral("connection-lost"), {}}));
        // Read with no further wait: by the time the loss is told, the held key must already have
        // been released.
        EXPECT_EQ(recorded.changes, (std::vector<Change>{kRightControlDown, kRightControlUp}));
    }
    QDBusConnection::disconnectFromBus(busName);
}

TEST(KGlobalAccelKeySource, WithoutABusStartFailsClearly)
{
    // Connecting to an address where nothing listens gives a connection that is not connected,
    // without an exception, so start() is the place where the failure has to show.
    KGlobalAccelKeySource source(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
    const Result<void> started = source.start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, QStringLiteral("keys.no-kglobalaccel"));
    EXPECT_FALSE(source.isRunning());
}

}  // namespace
}  // namespace parlendo
