/*
 * Runs the sway hotkey source against a real sway. Keys typed on a SeatKeyboard trigger the
 * bindings that the source made over sway's IPC, and the source turns their events into modifier
 * changes. A BindingLog with its own subscription sees the same events, so a test can also prove
 * that a binding is gone, which the source's silence alone would not show. The sentinel on F12
 * marks the end of the typed keys in that log, so a test for "nothing ran" need not wait out a
 * timeout. Tests that end sway start a private one.
 */
#include "gtktextwindow.h"
#include "platform/keyinjection/wayland/virtualkeyboardkeyinjector.h"
#include "platform/keys/sway/swaybindingkeysource.h"
#include "platform/swayipc/swayipc.h"
#include "seatkeyboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <utility>

namespace parlendo {
namespace {

using test::SeatKeyboard;

// The limit of one wait in milliseconds. Waits end early when their condition holds.
constexpr int kWaitMs = 10000;
// "nop" does nothing in sway but still raises a binding event, so the text after it serves as a
// label that the log can recognise.
const QString kSentinel = QStringLiteral("nop parlendo-test-sentinel");

QString swaySocket() { return qEnvironmentVariable("SWAYSOCK"); }

// One string can hold several commands, and sway answers with a result for each. A single failure
// among them makes this false, as does getting no answer.
bool runSway(const QString &commands)
{
    const Result<QByteArray> answer = askSway(swaySocket(), SwayIpc::RunCommand, commands.toUtf8(), kWaitMs);
    return answer && !answer->contains("\"success\": false");
}

// Every binding sway runs, whoever bound it, as a subscriber of our own sees it.
class BindingLog {
public:
    // Waits for sway's reply to the subscription, because keys typed before it could run bindings
    // that this log never hears of. If the connection fails, isSubscribed() stays false.
    BindingLog()
    {
        m_socket.connectToServer(swaySocket());
        if (!m_socket.waitForConnected(kWaitMs))
            return;
        m_socket.write(SwayIpc::message(SwayIpc::Subscribe, R"(["binding"])"));
        m_subscribed = QTest::qWaitFor(
            [&] {
                readFrames();
                return m_answered;
            },
            kWaitMs);
    }

    bool isSubscribed() const { return m_subscribed; }

    // The commands of the bindings run until sway ran the test's own sentinel binding: sway runs
    // bindings in the order of the keys, so nothing typed before it is still to come.
    QStringList commandsUntilSentinel()
    {
        // A tap of Right Control and then F12 logs press, release, sentinel: the first two are
        // returned and the sentinel is dropped. What follows a sentinel stays in m_commands for
        // the next call.
        QStringList commands;
        const bool seen = QTest::qWaitFor(
            [&] {
                readFrames();
                while (!m_commands.isEmpty()) {
                    const QString command = m_commands.takeFirst();
                    if (command == kSentinel)
                        return true;
                    commands.append(command);
                }
                return false;
            },
            kWaitMs);
        // The marker keeps a timeout from looking like an empty list, which is what the tests for
        // removed bindings expect.
        if (!seen)
            commands.append(QStringLiteral("(no sentinel)"));
        return commands;
    }

private:
    void readFrames()
    {
        // Waits briefly and then returns to qWaitFor, which processes events between calls. The
        // source under test shares this thread and gets its own events there.
        m_socket.waitForReadyRead(10);
        m_reader.append(m_socket.readAll());
        // One read can bring several frames or a part of one, so this takes frames until none is
        // complete. The rest stays in m_reader and is finished by a later read.
        for (;;) {
            const Result<std::optional<SwayIpcFrame>> frame = m_reader.next();
            if (!frame || !*frame)
                return;
            // A reply carries the type of the request it answers, while an event has a type of its
            // own, so one socket serves for both.
            if ((*frame)->type == SwayIpc::Subscribe)
                m_answered = true;
            else if ((*frame)->type == SwayIpc::BindingEvent)
                m_commands.append(QJsonDocument::fromJson((*frame)->payload)
                                      .object()
                                      .value(QLatin1String("binding"))
                                      .toObject()
                                      .value(QLatin1String("command"))
                                      .toString());
        }
    }

    QLocalSocket m_socket;
    SwayIpcReader m_reader;
    QStringList m_commands;
    bool m_answered = false;
    bool m_subscribed = false;
};

// A sway of its own, for a test that ends it: started by the test services' script, stopped when
// dropped.
class PrivateSway {
public:
    // An early return leaves the sockets empty, and isRunning() then says false.
    PrivateSway()
    {
        m_started = run(QStringLiteral("start"));
        QFile env(m_dir.filePath(QStringLiteral("sway.env")));
        if (!m_started || !env.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : env.readAll().split('\n')) {
            if (line.startsWith("SWAYSOCK="))
                m_ipcSocket = QString::fromUtf8(line.mid(9));
            else if (line.startsWith("WAYLAND_DISPLAY="))
                m_waylandSocket = QString::fromUtf8(line.mid(16));
        }
    }
    ~PrivateSway() { quit(); }

    bool isRunning() const { return m_started && !m_ipcSocket.isEmpty() && !m_waylandSocket.isEmpty(); }
    const QString &ipcSocket() const { return m_ipcSocket; }
    const QString &waylandSocket() const { return m_waylandSocket; }
    // The exchange lets the stop script run at most once, and not at all after a failed start.
    // After a test has called this, the destructor's call does nothing.
    bool quit() { return std::exchange(m_started, false) && run(QStringLiteral("stop")); }

private:
    bool run(const QString &action)
    {
        return QProcess::execute(QStringLiteral("bash"),
                                 {QStringLiteral(PARLENDO_SOURCE_DIR "/tests/support/services.sh"), action,
                                  QStringLiteral("sway"), m_dir.path()})
               == 0;
    }

    QTemporaryDir m_dir;
    bool m_started = false;
    QString m_ipcSocket;
    QString m_waylandSocket;
};

// One report of the source. The flags are those told with the key, and 0 stands for its release.
struct Change {
    quint16 key;
    quint64 flags;
    bool operator==(const Change &) const = default;
};

// Prints a change as the key in decimal, a slash and the flags in hex, where GoogleTest would
// otherwise show raw bytes.
void PrintTo(const Change &change, std::ostream *out) { *out << change.key << "/" << std::hex << change.flags; }

// GoogleTest builds a new fixture for each test, so the keyboard, the subscription and the record
// folder are never shared between tests. The bindings in sway are shared, which is why the
// sentinel is removed again.
class SwayBindingKeySourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_keyboard.isReady());
        ASSERT_TRUE(m_log.isSubscribed());
        ASSERT_TRUE(runSway(QStringLiteral("bindsym F12 ") + kSentinel));
    }
    void TearDown() override { runSway(QStringLiteral("unbindsym F12")); }

    // Returns a running source whose answer has been checked. It expects exactly one answer,
    // without waiting, so start() must have told it before it returned.
    std::unique_ptr<SwayBindingKeySource> startedSource(const QList<quint16> &keys, const QStringList &triggers)
    {
        auto source = std::make_unique<SwayBindingKeySource>(swaySocket(), m_records.path());
        // A test may start several sources in turn, so the changes of the one before are dropped
        // here.
        m_changes.clear();
        QObject::connect(source.get(), &ModifierKeySource::modifiersChanged, source.get(),
                         [this](quint16 key, quint64 flags) {
                             m_changes.append({key, flags});
                         });
        QSignalSpy bindings(source.get(), &ModifierKeySource::bindingChanged);
        source->watchKeys(keys);
        const Result<void> started = source->start();
        // EXPECT and not ASSERT, as ASSERT returns without a value and so does not compile in a
        // function that returns a source. The text after << is built just when the check fails, so
        // error() is not asked for after a success.
        EXPECT_TRUE(started.ok()) << started.error().logText().toStdString();
        EXPECT_EQ(bindings.size(), 1);
        // A failed EXPECT does not stop the function, and last() on an empty list would crash.
        if (!bindings.isEmpty()) {
            EXPECT_EQ(bindings.last().at(0).value<KeyBindingState>(),
                      (KeyBindingState{QStringLiteral("sway-bindings"), {}, triggers}));
        }
        return source;
    }

    // Returns once at least this many changes are there. The comparison of the whole list that
    // follows in the tests is what catches one too many.
    bool awaitChanges(qsizetype count)
    {
        return QTest::qWaitFor([&] { return m_changes.size() >= count; }, kWaitMs);
    }

    // What sway ran when the key was tapped, up to the sentinel tapped after it.
    QStringList bindingsRunByTapOf(std::uint32_t key)
    {
        // Bindings run by earlier keys since the last sentinel are returned as well, so a test can
        // type more keys first and check them together with this tap.
        EXPECT_TRUE(m_keyboard.tap(key));
        EXPECT_TRUE(m_keyboard.tap(SeatKeyboard::kF12));
        return m_log.commandsUntilSentinel();
    }

    // What sway ran for A typed with Left Control held.
    QStringList bindingsRunByControlA()
    {
        // Left Control, although the tests watch Right Control: what a chord binding does is seen
        // here on the other key, apart from the hotkey's own bindings.
        EXPECT_TRUE(m_keyboard.press(SeatKeyboard::kLeftControl));
        EXPECT_TRUE(m_keyboard.tap(SeatKeyboard::kA));
        EXPECT_TRUE(m_keyboard.release(SeatKeyboard::kLeftControl));
        EXPECT_TRUE(m_keyboard.tap(SeatKeyboard::kF12));
        return m_log.commandsUntilSentinel();
    }

    // A new folder for each test, so a start finds no records of other tests. It outlives the
    // sources, which are locals of the test bodies.
    QTemporaryDir m_records;
    SeatKeyboard m_keyboard;
    BindingLog m_log;
    QList<Change> m_changes;
};

// Unlike kglobalaccel, sway binds by keysym, and the keysym names the side. Shift needs a trigger
// of its own, because a binding matches the exact set of modifiers held.
const QStringList kRightControlTriggers = {QStringLiteral("Control_R"), QStringLiteral("Shift+Control_R")};
const Change kRightControlDown{ModifierKey::RightControl, ModifierFlag::Control};
const Change kRightControlUp{ModifierKey::RightControl, 0};

TEST_F(SwayBindingKeySourceTest, AHeldRightControlIsAPressThenARelease)
{
    auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);

    ASSERT_TRUE(m_keyboard.press(SeatKeyboard::kRightControl));
    // Waited for while the key is still down, which shows that the press is told at once and not
    // together with the release.
    ASSERT_TRUE(awaitChanges(1));
    EXPECT_EQ(m_changes, QList<Change>{kRightControlDown});
    ASSERT_TRUE(m_keyboard.release(SeatKeyboard::kRightControl));
    ASSERT_TRUE(awaitChanges(2));
    EXPECT_EQ(m_changes, (QList<Change>{kRightControlDown, kRightControlUp}));
}

TEST_F(SwayBindingKeySourceTest, ADoubleTapIsTwoPairs)
{
    auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);

    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kRightControl));
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kRightControl));
    ASSERT_TRUE(awaitChanges(4));
    EXPECT_EQ(m_changes, (QList<Change>{kRightControlDown, kRightControlUp, kRightControlDown, kRightControlUp}));
}

// The translating road: Shift held, then the hotkey.
TEST_F(SwayBindingKeySourceTest, WithShiftHeldThePressCarriesShift)
{
    auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);

    // Shift is not watched and gives no change of its own. It shows up as a flag on the press,
    // while the release carries 0 although Shift is still held.
    ASSERT_TRUE(m_keyboard.press(SeatKeyboard::kLeftShift));
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kRightControl));
    ASSERT_TRUE(m_keyboard.release(SeatKeyboard::kLeftShift));
    ASSERT_TRUE(awaitChanges(2));
    EXPECT_EQ(m_changes, (QList<Change>{{ModifierKey::RightControl, ModifierFlag::Control | ModifierFlag::Shift},
                                        kRightControlUp}));
}

// sway drops the release binding of a key held while another went down (Right Control + A): the
// hold ends when the other key goes up, that key still reaches the window, and the next press of
// the hotkey is a press again.
TEST_F(SwayBindingKeySourceTest, AChordEndsTheHoldWhenItsOtherKeyGoesUp)
{
    // Set before the window is made, since GTK reads the environment when it starts.
    qputenv("GDK_BACKEND", "wayland");
    qputenv("NO_AT_BRIDGE", "1");
    auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);
    // sway gives windows the keyboard focus once the seat has a keyboard that typed into one.
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kLeftShift));
    test::GtkTextWindow window(QStringLiteral("sway chord target"), test::GtkTextWindow::Field::text);
    ASSERT_TRUE(window.awaitFocus()) << window.failure().toStdString();
    // Kept as the base for the count at the end, which looks at how much the text grew and not at
    // how long it is.
    const qsizetype lengthBefore = window.currentText().value_or(QString()).size();
    // The two rounds go through the two triggers, Control_R and Shift+Control_R, whose chords need
    // bindings of their own.
    for (const bool withShift : {false, true}) {
        SCOPED_TRACE(withShift ? "with Shift" : "alone");
        m_changes.clear();
        const Change down{ModifierKey::RightControl, ModifierFlag::Control | (withShift ? ModifierFlag::Shift : 0)};

        if (withShift) {
            ASSERT_TRUE(m_keyboard.press(SeatKeyboard::kLeftShift));
        }
        ASSERT_TRUE(m_keyboard.press(SeatKeyboard::kRightControl));
        ASSERT_TRUE(awaitChanges(1));
        ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kA));
        // Awaited before Right Control goes up, so it must be the A going up that ended the hold.
        ASSERT_TRUE(awaitChanges(2));
        EXPECT_EQ(m_changes, (QList<Change>{down, kRightControlUp}));
        ASSERT_TRUE(m_keyboard.release(SeatKeyboard::kRightControl));
        if (withShift) {
            ASSERT_TRUE(m_keyboard.release(SeatKeyboard::kLeftShift));
        }

        ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kRightControl));
        ASSERT_TRUE(awaitChanges(4));
        // The release of Right Control itself added nothing, and the tap after it gave a full
        // pair. Shift is up again by then, so that second press is a plain one in both rounds.
        EXPECT_EQ(m_changes, (QList<Change>{down, kRightControlUp, kRightControlDown, kRightControlUp}));
    }
    // Ctrl+A and Shift+Ctrl+A reached the window as chords: the one letter in it is the A typed now.
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kA));
    // Had the window lost the Control, the two chords would have typed a letter each and the text
    // would have grown by 3 instead of 1.
    QString text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            text = window.currentText().value_or(QString());
            return text.size() == lengthBefore + 1;
        },
        kWaitMs))
        << text.toStdString();
    EXPECT_EQ(text.count(QLatin1Char('a')), 1) << text.toStdString();
}

// A process killed outright, here during a hold, leaves its bindings in sway; the next start
// removes them, whatever key it watches itself.
TEST_F(SwayBindingKeySourceTest, TheBindingsOfAKilledProcessGoAtTheNextStart)
{
    // The helper gets the same record folder as the source started later, which is how that start
    // can find what the killed process had bound.
    QProcess killed;
    killed.start(QStringLiteral(PARLENDO_SWAY_BINDING_HOLDER),
                 {swaySocket(), m_records.path(), QString::number(ModifierKey::RightControl)});
    ASSERT_TRUE(killed.waitForReadyRead(kWaitMs));
    ASSERT_EQ(killed.readLine(), "bound\n") << killed.readAllStandardError().toStdString();
    ASSERT_TRUE(m_keyboard.press(SeatKeyboard::kRightControl));
    // The kill has to fall into a hold, so the press must have reached the helper first. The chord
    // binding exists only during a hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return killed.canReadLine() && killed.readLine() == "pressed\n"; }, kWaitMs));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kWaitMs));
    // sway still has the release binding although its owner is dead, so this runs it. That is the
    // second entry expected below.
    ASSERT_TRUE(m_keyboard.release(SeatKeyboard::kRightControl));
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kF12));
    EXPECT_EQ(m_log.commandsUntilSentinel(),
              (QStringList{QStringLiteral("nop parlendo-62-press"), QStringLiteral("nop parlendo-62-release")}));
    // The chord binding made during the hold was left behind too. It runs for A with Left Control,
    // since sway matches the modifier and not its side.
    EXPECT_EQ(bindingsRunByControlA(), QStringList{QStringLiteral("nop parlendo-62-chord")});

    // Watches a key the killed process did not, so the clean-up has to go by the record and not by
    // the new source's own keys.
    auto source = startedSource({ModifierKey::LeftShift}, {QStringLiteral("Shift_L"), QStringLiteral("Shift+Shift_L")});

    EXPECT_EQ(bindingsRunByTapOf(SeatKeyboard::kRightControl), QStringList());
    EXPECT_EQ(bindingsRunByControlA(), QStringList());
    // A record is a file named after the process that owns it. The killed process's file must be
    // gone, and this process's file stands alone.
    EXPECT_EQ(QDir(m_records.path()).entryList(QDir::Files),
              QStringList{QString::number(QCoreApplication::applicationPid())});
    // Destroying the source removes its own record as well, so a clean exit leaves nothing for the
    // next start to undo.
    source.reset();
    EXPECT_TRUE(QDir(m_records.path()).entryList(QDir::Files).isEmpty());
}

// Once the hold ended, a chord with Control is the user's alone: sway runs nothing of ours for it.
TEST_F(SwayBindingKeySourceTest, NoChordBindingOutlastsTheHold)
{
    auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);
    // A complete tap, to begin and end one hold. The press and release entries also prove that the
    // log sees our bindings, so the empty list below means something.
    EXPECT_EQ(bindingsRunByTapOf(SeatKeyboard::kRightControl),
              (QStringList{QStringLiteral("nop parlendo-62-press"), QStringLiteral("nop parlendo-62-release")}));

    EXPECT_EQ(bindingsRunByControlA(), QStringList());
}

// Once the source has let go, the key is the user's again: sway runs nothing of ours for it.
TEST_F(SwayBindingKeySourceTest, TheBindingsAreGoneAfterStopAndAfterTheSourceIsDestroyed)
{
    // The number in the command follows the key: 62 for Right Control here and 59 for Left Control
    // in the test that changes keys.
    const QStringList whileBound = {QStringLiteral("nop parlendo-62-press"), QStringLiteral("nop parlendo-62-release")};
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);
        // Proves that the key was bound in this round before the test looks for the bindings to be
        // gone.
        EXPECT_EQ(bindingsRunByTapOf(SeatKeyboard::kRightControl), whileBound);
        if (destroy) {
            source.reset();
        } else {
            source->stop();
            EXPECT_FALSE(source->isRunning());
        }
        // This tap goes to the trigger with Shift and the next one to the plain trigger. No
        // sentinel lies between them, so the empty list below covers both.
        ASSERT_TRUE(m_keyboard.press(SeatKeyboard::kLeftShift));
        ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kRightControl));
        ASSERT_TRUE(m_keyboard.release(SeatKeyboard::kLeftShift));
        EXPECT_EQ(bindingsRunByTapOf(SeatKeyboard::kRightControl), QStringList());
    }
}

TEST_F(SwayBindingKeySourceTest, ANewKeyWhileRunningReplacesTheOldBinding)
{
    auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);
    // Created after the start, so it counts the answer to watchKeys() alone.
    QSignalSpy bindings(source.get(), &ModifierKeySource::bindingChanged);

    source->watchKeys({ModifierKey::LeftControl});
    // Checked without waiting: on a running source watchKeys() has bound the new key and told it
    // before it returns.
    ASSERT_EQ(bindings.size(), 1);
    EXPECT_EQ(bindings.last().at(0).value<KeyBindingState>(),
              (KeyBindingState{QStringLiteral("sway-bindings"),
                               {},
                               {QStringLiteral("Control_L"), QStringLiteral("Shift+Control_L")}}));
    EXPECT_EQ(bindingsRunByTapOf(SeatKeyboard::kRightControl), QStringList());
    EXPECT_EQ(bindingsRunByTapOf(SeatKeyboard::kLeftControl),
              (QStringList{QStringLiteral("nop parlendo-59-press"), QStringLiteral("nop parlendo-59-release")}));
    ASSERT_TRUE(awaitChanges(2));
    // The earlier tap of Right Control is missing from this list: the old key was dropped by the
    // source as well as by sway.
    EXPECT_EQ(m_changes,
              (QList<Change>{{ModifierKey::LeftControl, ModifierFlag::Control}, {ModifierKey::LeftControl, 0}}));
}

TEST_F(SwayBindingKeySourceTest, EveryModifierKeyBindsAndIsRemovedWhole)
{
    using namespace ModifierKey;
    QStringList triggers;
    // The keysyms stand in the order in which the keys are passed to the source below, because the
    // triggers of the answer are compared as one list.
    for (const char *keysym : {"Super_R", "Super_L", "Shift_L", "Caps_Lock", "Alt_L", "Control_L", "Shift_R", "Alt_R",
                               "Control_R", "XF86Fn"}) {
        const QString name = QLatin1String(keysym);
        // Right Alt types another keysym in layouts where it is AltGr, so it has four triggers
        // where the other keys have two. That makes 9 × 2 + 4 = 22 in all.
        if (name == QLatin1String("Alt_R"))
            triggers << name << QStringLiteral("ISO_Level3_Shift") << QStringLiteral("Shift+") + name
                     << QStringLiteral("Shift+ISO_Level3_Shift");
        else
            triggers << name << QStringLiteral("Shift+") + name;
    }
    auto source = startedSource({RightCommand, LeftCommand, LeftShift, CapsLock, LeftOption, LeftControl, RightShift,
                                 RightOption, RightControl, Function},
                                triggers);
    source->stop();

    // sway refuses to remove a binding it does not have.
    for (const QString &trigger : std::as_const(triggers)) {
        SCOPED_TRACE(trigger.toStdString());
        // False is the passing result here. Press and release bindings are separate in sway, so
        // each trigger is tried both ways.
        EXPECT_FALSE(runSway(QStringLiteral("unbindsym ") + trigger));
        EXPECT_FALSE(runSway(QStringLiteral("unbindsym --release ") + trigger));
    }
}

// A reload of sway's config drops the bindings made since, ours too.
TEST_F(SwayBindingKeySourceTest, AfterSwayReloadsItsConfigTheKeyIsBoundAgain)
{
    auto source = startedSource({ModifierKey::RightControl}, kRightControlTriggers);
    // Created after the start, so what it hears is the answer given after the reload.
    QSignalSpy bindings(source.get(), &ModifierKeySource::bindingChanged);

    ASSERT_TRUE(runSway(QStringLiteral("reload")));
    ASSERT_TRUE(bindings.wait(kWaitMs));
    EXPECT_EQ(bindings.last().at(0).value<KeyBindingState>(),
              (KeyBindingState{QStringLiteral("sway-bindings"), {}, kRightControlTriggers}));
    // The reload dropped the sentinel too. Without it the next read of the log would run into its
    // timeout.
    ASSERT_TRUE(runSway(QStringLiteral("bindsym F12 ") + kSentinel));
    EXPECT_EQ(bindingsRunByTapOf(SeatKeyboard::kRightControl),
              (QStringList{QStringLiteral("nop parlendo-62-press"), QStringLiteral("nop parlendo-62-release")}));
    ASSERT_TRUE(awaitChanges(2));
    // Exactly one pair: the key is bound again once, not twice, and the tap is neither lost nor
    // doubled.
    EXPECT_EQ(m_changes, (QList<Change>{kRightControlDown, kRightControlUp}));
}

// Right Alt is AltGr in most layouts: the hotkey on it must hold there too.
TEST_F(SwayBindingKeySourceTest, RightAltHoldsWhateverItTypes)
{
    auto source = startedSource({ModifierKey::RightOption},
                                {QStringLiteral("Alt_R"), QStringLiteral("ISO_Level3_Shift"),
                                 QStringLiteral("Shift+Alt_R"), QStringLiteral("Shift+ISO_Level3_Shift")});
    // In the "us" layout this key gives Alt_R and in "de" ISO_Level3_Shift, so the two rounds use
    // different triggers for the same key.
    for (const char *layout : {"us", "de"}) {
        SCOPED_TRACE(layout);
        m_changes.clear();
        // A keyboard of its own for each round, because the layout belongs to the device. It goes
        // at the end of the round, before the next layout is tried.
        SeatKeyboard keyboard({}, layout);
        ASSERT_TRUE(keyboard.tap(SeatKeyboard::kRightAlt));
        ASSERT_TRUE(awaitChanges(2));
        EXPECT_EQ(m_changes,
                  (QList<Change>{{ModifierKey::RightOption, ModifierFlag::Option}, {ModifierKey::RightOption, 0}}));
    }
}

// The key injector's chord may press the watched key; sway cannot tell its device from the user's.
TEST_F(SwayBindingKeySourceTest, OurOwnKeysPressNothing)
{
    auto source =
        startedSource({ModifierKey::LeftControl}, {QStringLiteral("Control_L"), QStringLiteral("Shift+Control_L")});
    const Change shiftedDown{ModifierKey::LeftControl, ModifierFlag::Control | ModifierFlag::Shift};
    const Change up{ModifierKey::LeftControl, 0};

    // Stands in for the injector: while this is set, a press of the watched key must count as
    // ours, even though it comes from the same keyboard as the user's tap below.
    source->setOwnKeysSending(true);
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kLeftControl));
    source->setOwnKeysSending(false);
    // sway sends its events in order: once the user's shifted tap arrived, the one before it has too.
    ASSERT_TRUE(m_keyboard.press(SeatKeyboard::kLeftShift));
    // Shift makes the user's press different from the one before. Had the first tap been reported,
    // a plain Control press and its release would come first and the list would hold four changes
    // instead of two.
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kLeftControl));
    ASSERT_TRUE(m_keyboard.release(SeatKeyboard::kLeftShift));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !m_changes.isEmpty() && m_changes.last() == up && m_changes.contains(shiftedDown); }, kWaitMs));
    EXPECT_EQ(m_changes, (QList<Change>{shiftedDown, up}));
}

// Nothing may stay pressed when sway goes: the hotkey would be held for ever.
TEST(SwayBindingKeySource, WhenSwayQuitsAHeldKeyIsLetGoAndTheLossTold)
{
    // Declared first so that the keyboard and the source are destroyed before it.
    PrivateSway sway;
    ASSERT_TRUE(sway.isRunning());
    SwayBindingKeySource source(sway.ipcSocket());
    QList<Change> changes;
    QObject::connect(&source, &ModifierKeySource::modifiersChanged, &source, [&](quint16 key, quint64 flags) {
        changes.append({key, flags});
    });
    // Created before the start, so it counts the start's answer as well. The loss is therefore the
    // second.
    QSignalSpy bindings(&source, &ModifierKeySource::bindingChanged);
    source.watchKeys({ModifierKey::RightControl});
    ASSERT_TRUE(source.start().ok());
    // The keyboard stays: a keyboard that goes lets its keys go.
    SeatKeyboard keyboard(sway.waylandSocket());
    ASSERT_TRUE(keyboard.press(SeatKeyboard::kRightControl));
    // The press must have been told before sway quits, or there would be nothing to let go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, kWaitMs));
    ASSERT_EQ(changes, QList<Change>{kRightControlDown});

    // True only if sway was still up and the stop script succeeded.
    ASSERT_TRUE(sway.quit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bindings.size() == 2; }, kWaitMs));
    EXPECT_EQ(bindings.last().at(0).value<KeyBindingState>(),
              (KeyBindingState{QStringLiteral("sway-bindings"), QStringLiteral("connection-lost"), {}}));
    // Compared with no further wait, so the release has to be told no later than the loss.
    EXPECT_EQ(changes, (QList<Change>{kRightControlDown, kRightControlUp}));
    EXPECT_FALSE(source.isRunning());
}

// sway swallows a bound key: with the hotkey on Left Control, our paste chord must still paste,
// and count as no press of the user's.
TEST_F(SwayBindingKeySourceTest, OurPasteChordStillPastesWhileItsControlIsTheHotkey)
{
    qputenv("GDK_BACKEND", "wayland");
    qputenv("NO_AT_BRIDGE", "1");
    // The hotkey is the very key that the paste chord presses, so sway would keep that Control
    // from the window if nothing were done about it.
    auto source =
        startedSource({ModifierKey::LeftControl}, {QStringLiteral("Control_L"), QStringLiteral("Shift+Control_L")});
    test::GtkTextWindow window(QStringLiteral("sway bindings paste target"), test::GtkTextWindow::Field::text);
    VirtualKeyboardKeyInjector keys;
    ASSERT_TRUE(keys.open().ok());
    ASSERT_TRUE(window.awaitFocus()) << window.failure().toStdString();
    QProcess copy;
    // In the foreground wl-copy stays our child process and serves the text until it is killed,
    // since a Wayland clipboard lives only as long as its owner.
    copy.start(QStringLiteral("wl-copy"),
               {QStringLiteral("--foreground"), QStringLiteral("--"), QStringLiteral("pasted")});
    // wl-copy takes the clipboard some time after it starts. The paste waits until another client
    // reads the text back, as an earlier chord would paste something else or nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            QProcess paste;
            paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
            return paste.waitForFinished(kWaitMs) && paste.readAllStandardOutput() == "pasted";
        },
        kWaitMs));

    // Set around the paste by hand, as no observer is attached to this injector. It must be on
    // before the first key of the chord goes out.
    source->setOwnKeysSending(true);
    const Result<void> pasted = keys.postPaste(PasteChord::control, {});
    source->setOwnKeysSending(false);
    ASSERT_TRUE(pasted.ok()) << pasted.error().logText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.currentText() == QStringLiteral("pasted"); }, kWaitMs))
        << window.currentText().value_or("?").toStdString();
    // Comes after the text has arrived, because the window fetches it from this process when it
    // pastes.
    copy.kill();
    copy.waitForFinished(kWaitMs);

    // The user's own tap after it is the first change told.
    ASSERT_TRUE(m_keyboard.tap(SeatKeyboard::kLeftControl));
    // If the chord had counted as the user's, its press and release would stand before these two
    // and the lists would differ.
    ASSERT_TRUE(awaitChanges(2));
    EXPECT_EQ(m_changes,
              (QList<Change>{{ModifierKey::LeftControl, ModifierFlag::Control}, {ModifierKey::LeftControl, 0}}));
}

TEST(SwayBindingKeySource, WithoutSwayStartFailsClearly)
{
    // Both rounds give a socket that cannot be reached, and both must fail with the same code.
    for (const QString &socket : {QString(), swaySocket() + QStringLiteral(".gone")}) {
        SCOPED_TRACE(socket.toStdString());
        SwayBindingKeySource source(socket);
        QSignalSpy bindings(&source, &ModifierKeySource::bindingChanged);
        source.watchKeys({ModifierKey::RightControl});
        const Result<void> started = source.start();
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().code, QStringLiteral("keys.no-sway"));
        EXPECT_FALSE(started.error().message.isEmpty());
        EXPECT_FALSE(source.isRunning());
        // A failed start is told by its result alone. An answer through bindingChanged is kept for
        // sources that did start, such as one that loses sway later.
        EXPECT_TRUE(bindings.isEmpty());
    }
}

}  // namespace
}  // namespace parlendo
