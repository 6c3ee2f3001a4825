// The double-tap monitor on the fake key source and the virtual clock: tap scripts in, triggers
// and log lines out.
#include "core/log.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "translator/translatorhotkeymonitor.h"
#include "translatortestenv.h"

#include <QSet>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;

// One step of a script: wait, then press or release a modifier, or press another key. A stall is
// time the GUI thread spends busy: the keys' own times do not move, their handling comes later.
struct Step {
    // play() turns down and up into modifier changes and key into an ordinary key press, while
    // wait and stall just move time.
    enum Kind { down, up, key, wait, stall } kind;
    quint16 keyCode = 0;
    std::chrono::milliseconds duration{0};
};
Step down(quint16 code) { return {Step::down, code}; }
Step up(quint16 code) { return {Step::up, code}; }
Step typeKey() { return {Step::key}; }
Step wait(std::chrono::milliseconds ms) { return {Step::wait, 0, ms}; }
Step stall(std::chrono::milliseconds ms) { return {Step::stall, 0, ms}; }
// A press held for `hold`, then released.
QList<Step> tap(quint16 code, std::chrono::milliseconds hold = 80ms) { return {down(code), wait(hold), up(code)}; }

// The left and right keys share one flag, as in a real modifier state. Releasing one while the
// other is held therefore leaves the flag set. Codes not listed count as Option.
quint64 flagOf(quint16 code)
{
    switch (code) {
    case ModifierKey::LeftCommand:
    case ModifierKey::RightCommand:
        return ModifierFlag::Command;
    case ModifierKey::LeftShift:
    case ModifierKey::RightShift:
        return ModifierFlag::Shift;
    case ModifierKey::LeftControl:
    case ModifierKey::RightControl:
        return ModifierFlag::Control;
    default:
        return ModifierFlag::Option;
    }
}

// The monitor on its own fake source and clock; plays scripts as the real source reports them
// (flags are those of every held modifier), with event times where the source stamps them.
struct Rig {
    // The callbacks hold a pointer to this Rig, so it must stay where it was built; the tests keep
    // it as a local or a fixture member.
    Rig()
    {
        monitor.onTrigger = [this] { ++triggers; };
        monitor.onLog = [this](const QString &line) { lines.append(line); };
    }
    void start()
    {
        // Log callbacks run on a later turn. Advancing the clock delivers the start lines, and
        // clearing them leaves just what the script produces for the comparison.
        monitor.start();
        env.scheduler.advance(1000ms);
        lines.clear();
    }
    // Plays the steps in order on the virtual clock, so no real time passes. The held keys carry
    // over from one call to the next, as does keyClock, and a test can continue a sequence with a
    // second play().
    void play(const QList<Step> &script)
    {
        for (const Step &step : script) {
            if (step.kind == Step::wait || step.kind == Step::stall) {
                env.scheduler.advance(step.duration);
                // Both kinds advance the scheduler, which is the time of handling; only a wait
                // moves the time stamped on the keys. After wait(80ms), stall(606ms) a release is
                // handled at 686 ms but stamped 80 ms.
                if (step.kind == Step::wait)
                    keyClock += quint32(step.duration.count());
            } else if (step.kind == Step::key) {
                keys.pressKey();
            } else {
                // The set is updated before the flags are computed: a press already carries its
                // own flag, and a release has lost it unless the other key of the pair is still
                // down.
                if (step.kind == Step::down)
                    held.insert(step.keyCode);
                else
                    held.remove(step.keyCode);
                quint64 flags = 0;
                for (quint16 code : std::as_const(held))
                    flags |= flagOf(code);
                // Set before change(), so the time is in place when the change is reported. Zero
                // stands for a source that gives no event times, and the monitor then goes by the
                // time of handling.
                keys.setLastEventTime(stamped ? keyClock : 0);
                keys.change(step.keyCode, flags);
            }
        }
        // Delivers the log lines that the last step left for a later turn; without it the final
        // line could be absent from the comparison.
        env.scheduler.runDue();
    }

    test::TranslatorTestEnv env;
    FakeModifierKeySource keys;
    FakeAccessibility accessibility;
    // Declared after the members it is built from, so they exist before it and are destroyed after
    // it.
    TranslatorHotkeyMonitor monitor{keys, env.scheduler, env.settings, accessibility};
    QSet<quint16> held;
    bool stamped = false;
    // The start is 296 ms short of 2^32. In the stamped 686 ms press, the release is stamped 390
    // after the wrap; the unsigned difference of the two stamps is still 686, so a hold across the
    // wrap must be measured correctly.
    quint32 keyClock = 4'294'967'000u;  // close to the server clock's wrap
    int triggers = 0;
    QStringList lines;
};

class TranslatorHotkeyMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The sink is global and its lambda points at this fixture. TearDown() takes it out again
        // before the fixture is destroyed.
        setPrintSink([this](const QString &line) { m_printed.append(line); });
    }
    void TearDown() override { setPrintSink(nullptr); }

    Rig m_rig;
    QStringList m_printed;
};

// Joins the parts into one script. Since each part is itself a list, whole taps and braced single
// steps can be mixed.
QList<Step> script(std::initializer_list<QList<Step>> parts)
{
    QList<Step> all;
    for (const QList<Step> &part : parts)
        all += part;
    return all;
}

const QString kFirst = QStringLiteral("[TranslatorHotkey] 第一次按下 double_cmd，等待第二次");
// The interval runs from press to press, not from release to press: an 80 ms tap followed by a 120
// ms wait gives 200.
QString hit(int ms) { return QStringLiteral("[TranslatorHotkey] 🎯 双击命中（间隔 %1ms）").arg(ms); }
const QString kContaminated = QStringLiteral("[TranslatorHotkey] 含组合键，作废本次序列");

TEST_F(TranslatorHotkeyMonitorTest, TapScripts)
{
    constexpr quint16 L = ModifierKey::LeftCommand;
    constexpr quint16 R = ModifierKey::RightCommand;
    struct Case {
        const char *name;
        QList<Step> steps;
        int triggers;
        QStringList lines;
    };
    // A second press hits up to 350 ms after the first; at 360 ms it starts a new sequence. A hold
    // of exactly 500 ms is no long press, but the next press comes at 510 ms, too late to hit.
    // With left held, the right key's press at 1000 ms starts anew, and its release at 1100 ms
    // still carries the Command flag, so it reads as a press 100 ms later. A hit uses up the
    // sequence, so a third quick tap counts as a first press.
    const QList<Case> cases{
        {"two quick taps", script({tap(L), {wait(120ms)}, tap(L)}), 1, {kFirst, hit(200)}},
        {"presses 350 ms apart still hit", script({tap(L), {wait(270ms)}, tap(L)}), 1, {kFirst, hit(350)}},
        {"presses 360 ms apart start anew", script({tap(L), {wait(280ms)}, tap(L)}), 0, {kFirst, kFirst}},
        {"a hold of exactly 0.5 s is a tap", script({tap(L, 500ms), {wait(10ms)}, tap(L)}), 0, {kFirst, kFirst}},
        {"a long first press voids the sequence",
         script({tap(L, 600ms), {wait(10ms)}, tap(L)}),
         0,
         {kFirst, QStringLiteral("[TranslatorHotkey] 长按 600ms，作废本次序列"), kFirst}},
        {"a key under the first tap voids it",
         script({{down(L), wait(50ms), typeKey(), up(L), wait(50ms)}, tap(L)}),
         0,
         {kFirst, kContaminated, kFirst}},
        {"typing between the taps does not",
         script({tap(L), {wait(50ms), typeKey(), typeKey(), wait(50ms)}, tap(L)}),
         1,
         {kFirst, hit(180)}},
        {"Shift held around both taps is ignored",
         script({{down(ModifierKey::LeftShift)}, tap(L), {wait(100ms)}, tap(L), {up(ModifierKey::LeftShift)}}),
         1,
         {kFirst, hit(180)}},
        {"left then right counts", script({tap(L), {wait(100ms)}, tap(R)}), 1, {kFirst, hit(180)}},
        {"with left held, the release of a right tap reads as a press",
         script({{down(L), wait(1000ms)}, tap(R, 100ms), {up(L)}}),
         1,
         {kFirst, kFirst, hit(100)}},
        {"three quick taps: a hit, then a new sequence",
         script({tap(L), {wait(100ms)}, tap(L), {wait(100ms)}, tap(L)}),
         1,
         {kFirst, hit(180), kFirst}},
        {"a key while the modifier is up does nothing",
         script({{typeKey()}, tap(L), {typeKey(), wait(100ms)}, tap(L)}),
         1,
         {kFirst, hit(180)}},
        {"other modifiers alone do nothing",
         script({tap(ModifierKey::LeftControl), {wait(50ms)}, tap(ModifierKey::LeftControl)}),
         0,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Rig for each case, so a pending press or a held key from one script cannot
        // complete the next.
        Rig rig;
        rig.start();
        rig.play(c.steps);
        EXPECT_EQ(rig.triggers, c.triggers);
        EXPECT_EQ(rig.lines, c.lines);
    }
}

// The panel's first build keeps the GUI thread busy right after a hit, while the second tap is
// released; a tap handled late was judged by the time it was handled.
TEST_F(TranslatorHotkeyMonitorTest, KeysHandledLateAreJudgedByTheirEventTimes)
{
    constexpr quint16 L = ModifierKey::LeftCommand;
    // The sum of the 80 ms wait and the 606 ms stall: the hold as it looks when judged by the time
    // of handling.
    const QString longPress = QStringLiteral("[TranslatorHotkey] 长按 686ms，作废本次序列");
    struct Case {
        const char *name;
        bool stamped;
        QList<Step> steps;
        int triggers;
        QStringList lines;
    };
    // With stamps, the late second release is an 80 ms hold and logs nothing more. In the second
    // case the presses are stamped 180 ms apart, though they are handled 786 ms apart, which would
    // be too late for a hit. Without stamps, the second tap looks 686 ms long; the trigger count
    // stays at 1, because the hit came with the press, before the release.
    const QList<Case> cases{
        {"the second release after a busy turn",
         true,
         script({tap(L), {wait(120ms), down(L), wait(80ms), stall(606ms), up(L)}}),
         1,
         {kFirst, hit(200)}},
        {"the first release after a busy turn",
         true,
         script({{down(L), wait(80ms), stall(606ms), up(L), wait(100ms)}, tap(L)}),
         1,
         {kFirst, hit(180)}},
        {"a source without event times falls back to the handling time",
         false,
         script({tap(L), {wait(120ms), down(L), wait(80ms), stall(606ms), up(L)}}),
         1,
         {kFirst, hit(200), longPress}},
        {"a long press stays long",
         true,
         script({{down(L), wait(686ms), up(L), wait(10ms)}, tap(L)}),
         0,
         {kFirst, longPress, kFirst}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.stamped = c.stamped;
        rig.start();
        rig.play(c.steps);
        EXPECT_EQ(rig.triggers, c.triggers);
        EXPECT_EQ(rig.lines, c.lines);
    }
}

TEST_F(TranslatorHotkeyMonitorTest, StartLogsTheKeyAndItsCodesAndPrintsEveryLine)
{
    // Trust and the hotkey are set before start(), since the start line reports both.
    m_rig.accessibility.setTrusted(true);
    m_rig.env.settings.setTranslatorHotkey(TranslatorHotkeyType::doubleOption);
    m_rig.monitor.start();
    EXPECT_TRUE(m_rig.lines.isEmpty());  // the callback runs on a later turn
    m_rig.env.scheduler.runDue();
    EXPECT_EQ(m_rig.lines,
              (QStringList{
                  QStringLiteral("[TranslatorHotkey] start hotkey=double_option accessibilityTrusted=true"),
                  QStringLiteral("[TranslatorHotkey] ✅ CGEventTap 安装成功，监听 double_option (keyCodes=[58, 61])")}));
    // The printed line carries the additional [ParlendoAi] prefix, while the onLog callback gets
    // the line without it.
    EXPECT_EQ(m_printed.first(),
              QStringLiteral("[ParlendoAi][TranslatorHotkey] start hotkey=double_option accessibilityTrusted=true"));
    EXPECT_TRUE(m_rig.monitor.isInstalled());
}

// The start line said accessibilityTrusted=true whenever the key listener started, also with the
// desktop's accessibility off; the listener itself needs no accessibility and still installs.
TEST_F(TranslatorHotkeyMonitorTest, TheStartLineSaysWhetherAccessibilityIsTrustedNotWhetherKeysListen)
{
    // The third value is true throughout; the logged word is true only in the case where the first
    // two are true as well.
    const struct {
        const char *name;
        AccessibilityTrust trust;
        const char *logged;
    } cases[] = {
        {"trusted", {true, true, true}, "true"},
        {"accessibility off", {true, false, true}, "false"},
        {"no bus", {false, false, true}, "false"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The printed lines belong to the fixture, not to the Rig. Without clearing them, the
        // "false" line of the second case would satisfy the third.
        m_printed.clear();
        Rig rig;
        rig.accessibility.setTrust(c.trust);
        rig.start();
        EXPECT_TRUE(m_printed.contains(
            QStringLiteral("[ParlendoAi][TranslatorHotkey] start hotkey=double_cmd accessibilityTrusted=%1")
                .arg(QLatin1String(c.logged))));
        EXPECT_TRUE(rig.monitor.isInstalled());
    }
}

TEST_F(TranslatorHotkeyMonitorTest, AKeySourceThatCannotStartIsNamedAndTheTapStaysWithoutEffect)
{
    // Makes one start fail. That is the monitor's own attempt, so the direct start further down
    // succeeds.
    m_rig.keys.failNextStarts(1);
    m_rig.start();
    EXPECT_FALSE(m_rig.monitor.isInstalled());
    EXPECT_TRUE(m_printed.contains(
        QStringLiteral("[ParlendoAi][TranslatorHotkey] start hotkey=double_cmd accessibilityTrusted=false")));
    EXPECT_TRUE(m_printed.contains(
        QStringLiteral("[ParlendoAi][TranslatorHotkey] ⚠️ 按键监听未能启动（keys.unavailable: "
                       "fake start failure），双击监听不会工作。")));
    ASSERT_TRUE(m_rig.keys.start().ok());  // someone else starts the shared source later
    // The source now reports keys, but the monitor did not get it started, and a double tap that
    // would otherwise hit must do nothing.
    m_rig.play(script({tap(ModifierKey::LeftCommand), {wait(100ms)}, tap(ModifierKey::LeftCommand)}));
    EXPECT_EQ(m_rig.triggers, 0);
}

TEST_F(TranslatorHotkeyMonitorTest, ADisabledTranslatorLogsTheHitAndTriggersNothing)
{
    // The switch does not stop the detection: the hit is logged with its interval as usual, then a
    // line says why no trigger follows.
    m_rig.env.settings.setTranslatorEnabled(false);
    m_rig.start();
    m_rig.play(script({tap(ModifierKey::LeftCommand), {wait(100ms)}, tap(ModifierKey::LeftCommand)}));
    EXPECT_EQ(m_rig.triggers, 0);
    EXPECT_EQ(m_rig.lines, (QStringList{kFirst, hit(180),
                                        QStringLiteral("[TranslatorHotkey] 但 translatorEnabled=false，不弹面板")}));
}

TEST_F(TranslatorHotkeyMonitorTest, AnotherKeyDropsThePendingPressOfTheOldOne)
{
    m_rig.start();
    m_rig.play(tap(ModifierKey::LeftCommand));
    m_rig.monitor.setHotkey(TranslatorHotkeyType::doubleControl);
    // The Control press comes 260 ms after the first Command press (80 + 50 + 80 + 50), within the
    // hit interval. A pending press kept across setHotkey() would therefore trigger here. The
    // Command tap in between no longer counts.
    m_rig.play(script({{wait(50ms)}, tap(ModifierKey::LeftCommand), {wait(50ms)}, tap(ModifierKey::RightControl)}));
    EXPECT_EQ(m_rig.triggers, 0);
    EXPECT_EQ(m_rig.lines.last(), QStringLiteral("[TranslatorHotkey] 第一次按下 double_control，等待第二次"));
    // This press is 180 ms after the Right Control press, so the new key works at once and with
    // either side.
    m_rig.play(script({{wait(100ms)}, tap(ModifierKey::LeftControl)}));
    EXPECT_EQ(m_rig.triggers, 1);
}

}  // namespace
}  // namespace parlendo
