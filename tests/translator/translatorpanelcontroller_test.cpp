// The panel controller offscreen: the double tap toggles the panel, the ways it hides, the
// translator switch, the hotkey update and the log lines' road to the session's log.
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "translator/translatorpanelcontroller.h"
#include "translator/translatorpanelwindow.h"
#include "translatorviewrig.h"

#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;

// Drives the panel controller from three sides: simulated modifier taps, direct calls on the
// controller, and calls on the view model behind the panel. Time comes from the rig's fake
// scheduler, so key gaps are exact, while the focus test waits on real window activation. The
// controller's callbacks write into the fixture's counter and log list, which is how the tests see
// main window requests and log lines. A test must show the panel before it uses the panel's model.
class TranslatorPanelControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed start leaves SetUp at once, and gtest then skips the test body.
        ASSERT_TRUE(m_keys.start().ok());
        m_controller.install();
        m_rig.env.scheduler.advance(1s);
    }

    // Presses fall at 0 and 150 ms and releases at 50 and 200 ms, so either way of measuring gives
    // the 150 ms gap that the log line reports.
    void doubleTap(quint16 key = ModifierKey::LeftCommand, quint64 flag = ModifierFlag::Command)
    {
        for (int tap = 0; tap < 2; ++tap) {
            m_keys.change(key, flag);
            m_rig.env.scheduler.advance(50ms);
            m_keys.change(key, 0);
            m_rig.env.scheduler.advance(100ms);
        }
        m_rig.env.scheduler.advance(100ms);  // the deferred trigger, focus and fit
    }
    bool panelShown() const { return m_controller.panel() && m_controller.panel()->isVisible(); }

    test::TranslatorViewRig m_rig;
    FakeModifierKeySource m_keys;
    int m_mainWindowOpens = 0;
    QStringList m_sessionLog;
    // Declared last because it is built from the members above and its callbacks write to them; it
    // is therefore destroyed before they are.
    TranslatorPanelController m_controller{{m_rig.env.settings, m_rig.env.scheduler, m_keys, m_rig.translator,
                                            m_rig.clipboard, m_rig.notifier, m_rig.accessibility},
                                           {[this] { ++m_mainWindowOpens; },
                                            [this](const QString &line) { m_sessionLog.append(line); },
                                            [this](QQmlEngine &engine) { m_rig.provideShell(engine); }}};
};

TEST_F(TranslatorPanelControllerTest, ADoubleTapTogglesThePanelAndTheModelSurvivesHiding)
{
    EXPECT_FALSE(m_controller.panel());  // built on the first show only
    doubleTap();
    ASSERT_TRUE(panelShown());
    TranslatorViewModel *model = m_controller.panelModel();
    model->setInputText(QStringLiteral("kept"));
    doubleTap();
    EXPECT_FALSE(panelShown());
    doubleTap();
    EXPECT_TRUE(panelShown());
    // The same pointer shows that hiding kept the model; the text check alone would also pass for
    // a rebuilt model that restored its input.
    EXPECT_EQ(m_controller.panelModel(), model);
    EXPECT_EQ(model->inputText(), QStringLiteral("kept"));
    EXPECT_TRUE(m_sessionLog.contains(QStringLiteral("[TranslatorHotkey] 🎯 双击命中（间隔 150ms）")));
}

TEST_F(TranslatorPanelControllerTest, TheCloseButtonAndTheErrorCardHideIt)
{
    m_controller.show();
    ASSERT_TRUE(panelShown());
    m_controller.panelModel()->close();
    EXPECT_FALSE(panelShown());
    m_controller.show();
    m_controller.panelModel()->revealMainWindow();
    EXPECT_FALSE(panelShown());
    // A count of one also proves that the earlier close() did not ask for the main window.
    EXPECT_EQ(m_mainWindowOpens, 1);
}

TEST_F(TranslatorPanelControllerTest, LosingTheFocusHidesItUnlessPinned)
{
    QWindow other;
    m_controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_controller.panel()));
    other.show();
    other.requestActivate();
    // The panel hides in response to the activation change, so the check has to wait until the
    // other window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(panelShown());

    m_rig.env.settings.setTranslatorPanelPinned(true);
    m_controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_controller.panel()));
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(panelShown());
}

TEST_F(TranslatorPanelControllerTest, ADisabledTranslatorShowsNothing)
{
    m_rig.env.settings.setTranslatorEnabled(false);
    m_controller.show();
    doubleTap();
    EXPECT_FALSE(panelShown());
}

TEST_F(TranslatorPanelControllerTest, TheHotkeyMenuRetunesTheMonitor)
{
    m_controller.show();
    m_controller.panelModel()->selectHotkey(QStringLiteral("double_control"));
    // Starting hidden matters: a monitor still listening for Command would toggle the panel into
    // view and fail the next check.
    m_controller.hidePanel();
    doubleTap();
    EXPECT_FALSE(panelShown());
    doubleTap(ModifierKey::RightControl, ModifierFlag::Control);
    EXPECT_TRUE(panelShown());
}

TEST_F(TranslatorPanelControllerTest, APageModelIsEmbeddedAndOwnedByItsParent)
{
    QObject page;
    TranslatorViewModel *model = m_controller.createPageModel(&page);
    EXPECT_FALSE(model->isFloating());
    // The parent deletes the model, so the test must not; here that happens when the local page
    // goes out of scope.
    EXPECT_EQ(model->parent(), &page);
}

}  // namespace
}  // namespace parlendo
