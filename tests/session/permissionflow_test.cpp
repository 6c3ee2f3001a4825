/*
 * Drives the controller's permission requests and accessibility guide through test doubles on a
 * virtual clock, and checks the exact logs, errors and panel calls that follow. Microphone and
 * speech answers are given by hand and take effect once the Qt event queue is processed, whereas
 * alerts and trust polling run on the fake scheduler. A test therefore has to pump the right one
 * of the two before it looks at the result. Taking the events empties the record, which separates
 * the output of one step from that of the next.
 */
#include "sessionharness.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace parlendo {
namespace {

class PermissionFlowTest : public SessionHarness {
protected:
    // Answers to grant requests arrive queued on the GUI thread.
    void deliverQueuedAnswers() { QCoreApplication::processEvents(); }
};

TEST_F(PermissionFlowTest, NothingHappensBeforeOnboardingIsDone)
{
    settings.onboarded = false;
    accessibility.setTrusted(false);
    controller.requestPermissions();
    // Moves time well past the start, so that a delayed prompt or a poll would show up in the
    // events below.
    scheduler.advance(10s);
    EXPECT_EQ(takeEvents(), QStringList({QStringLiteral("log: permissions: onboarding 进行中，跳过启动期权限引导")}));
    EXPECT_TRUE(guide.alerts.empty());
    EXPECT_EQ(keys.startCount(), 0);
}

TEST_F(PermissionFlowTest, UntrustedStartInstallsWithoutTapAndThePollAddsItLater)
{
    accessibility.setTrusted(false);
    controller.requestPermissions();
    // A missing accessibility grant does not stop the installation: the monitors go in without the
    // tap, and the remaining steps run in this order within the call itself.
    EXPECT_EQ(takeEvents(), QStringList({
                                QStringLiteral("log: accessibility: not trusted, prompting..."),
                                QStringLiteral("log: accessibility: prompt result=false"),
                                QStringLiteral("log: microphone: authorized"),
                                QStringLiteral("log: whisper: skip speech auth (using SenseVoice)"),
                                QStringLiteral("log: hotkey: installing monitors (右⌃)"),
                                QStringLiteral("log: hotkey: CGEventTap skipped (accessibility not trusted)"),
                                QStringLiteral("log: hotkey: monitors installed (cgTap=false)"),
                            }));
    EXPECT_TRUE(guide.alerts.empty());  // queued behind the current work
    // Runs what is already due without moving the clock, which is enough to show the queued alert.
    scheduler.runDue();
    ASSERT_EQ(guide.alerts.size(), 1u);
    EXPECT_FALSE(guide.alerts[0].title.isEmpty());

    // Polling stays silent while trust is missing. Trust is granted at 4s and must be noticed by
    // 6s, when the monitors are installed again, this time with the tap.
    scheduler.advance(4s);
    EXPECT_TRUE(takeEvents().isEmpty());
    accessibility.setTrusted(true);
    scheduler.advance(2s);
    EXPECT_EQ(logs(), QStringList({
                          QStringLiteral("accessibility: 轮询检测到已授权，重装热键监听"),
                          QStringLiteral("hotkey: installing monitors (右⌃)"),
                          QStringLiteral("hotkey: CGEventTap installed"),
                          QStringLiteral("hotkey: monitors installed (cgTap=true)"),
                      }));
    EXPECT_FALSE(controller.isAccessibilityPolling());
    // Nothing may stay scheduled once trust is found, so the poll must not rearm itself.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(PermissionFlowTest, MicrophoneThenSpeechGrantInstallForTheSystemRecognizer)
{
    // This provider needs the speech grant as well as the microphone, unlike the default one in
    // the test above, where the speech step is skipped.
    settings.providerValue = ASRProviderType::apple;
    grants.microphone = PermissionGrants::MicrophoneStatus::notDetermined;
    controller.requestPermissions();
    EXPECT_EQ(logs(), QStringList({QStringLiteral("microphone: requesting...")}));
    // Reading the logs leaves the events in place, so they are emptied here to let the next check
    // see only what the answer causes.
    takeEvents();

    grants.microphoneAnswer(true);
    deliverQueuedAnswers();
    EXPECT_EQ(logs(), QStringList({QStringLiteral("microphone: granted")}));
    // The microphone grant alone must not start the key source, because the speech answer is still
    // outstanding.
    EXPECT_EQ(keys.startCount(), 0);
    takeEvents();

    grants.speechAnswer(PermissionGrants::kSpeechAuthorized);
    deliverQueuedAnswers();
    EXPECT_EQ(events.first(), QStringLiteral("log: speech: authorized"));
    EXPECT_EQ(events.last(), QStringLiteral("error: "));
    EXPECT_TRUE(controller.isGlobalMonitorInstalled());
}

TEST_F(PermissionFlowTest, RefusedGrantsShowTheirErrorAndInstallNothing)
{
    // One path to a refusal. An empty answer means that the case never replies to that request,
    // and tail holds just the last events, so earlier log lines do not matter.
    struct Case {
        const char *name;
        PermissionGrants::MicrophoneStatus microphone;
        std::optional<bool> microphoneAnswer;
        std::optional<int> speechAnswer;
        QStringList tail;
    };
    using Status = PermissionGrants::MicrophoneStatus;
    const Case cases[] = {
        {"microphone denied",
         Status::denied,
         {},
         {},
         {QStringLiteral("log: microphone: denied/restricted"), QStringLiteral("error: 麦克风权限未授权")}},
        {"microphone restricted",
         Status::restricted,
         {},
         {},
         {QStringLiteral("log: microphone: denied/restricted"), QStringLiteral("error: 麦克风权限未授权")}},
        {"microphone status unknown", Status::unknown, {}, {}, {QStringLiteral("error: 麦克风权限状态未知")}},
        {"microphone refused when asked",
         Status::notDetermined,
         false,
         {},
         {QStringLiteral("log: microphone: denied"), QStringLiteral("error: 麦克风权限被拒绝")}},
        {"speech refused",
         Status::authorized,
         {},
         1,
         {QStringLiteral("log: speech: not authorized (1)"), QStringLiteral("error: 语音识别权限未授权")}},
    };
    // All cases share one controller and one set of doubles. Each sets its own provider and
    // microphone status, and drains its events before the next case begins.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.providerValue = ASRProviderType::apple;
        grants.microphone = c.microphone;
        controller.requestPermissions();
        // Tests whether an answer is present, not its value: the "refused when asked" case holds
        // false, and that false still has to be delivered.
        if (c.microphoneAnswer)
            grants.microphoneAnswer(*c.microphoneAnswer);
        if (c.speechAnswer)
            grants.speechAnswer(*c.speechAnswer);
        deliverQueuedAnswers();
        const QStringList seen = takeEvents();
        // Compares only the end of the list. With four events and a tail of two, mid(2) yields the
        // last two.
        EXPECT_EQ(seen.mid(seen.size() - c.tail.size()), c.tail);
        EXPECT_FALSE(controller.isGlobalMonitorInstalled());
    }
}

TEST_F(PermissionFlowTest, GuidePanelClosesItselfOnceTrusted)
{
    accessibility.setTrusted(false);
    // Makes the alert double answer with the choice that opens the settings, which leads on to the
    // panel.
    guide.chooseOpenSettings = true;
    settings.language = AppInterfaceLanguage::german;
    controller.showAccessibilityGuideAlert();
    // The guide gets its locale before the panel appears, and German is passed as "de". The panel
    // position is the origin of the launch rectangle printed below.
    EXPECT_EQ(guide.calls, QStringList({QStringLiteral("locale de"), QStringLiteral("showPanel 484,384")}));
    // The bundle name is the file name of the running test program, so it is worked out here
    // rather than written as fixed text.
    EXPECT_EQ(takePrinted(), QStringList({
                                 QStringLiteral("[ParlendoAi][PermissionFlow] authorize .accessibility bundle=")
                                     + QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                     + QStringLiteral(" launch=(484.0, 384.0, 32.0, 32.0)"),
                             }));
    // Five seconds without trust leave the panel open. Once trust is set, one more second is
    // enough for the poll to close it and end.
    scheduler.advance(5s);
    accessibility.setTrusted(true);
    scheduler.advance(1s);
    EXPECT_EQ(takePrinted(), QStringList({QStringLiteral("[ParlendoAi][PermissionFlow] 已授权，自动关面板")}));
    EXPECT_EQ(guide.calls.last(), QStringLiteral("closePanel"));
    EXPECT_FALSE(controller.isTrustPolling());
}

TEST_F(PermissionFlowTest, GuidePanelLeftOpenStopsPollingAfterAMinute)
{
    accessibility.setTrusted(false);
    controller.showAccessibilityPermissionPanel(std::nullopt);
    EXPECT_EQ(guide.calls, QStringList({QStringLiteral("showPanel 484,384")}));
    // Pins the limit from both sides: polling is still active at 60s and has ended at 61s.
    scheduler.advance(60s);
    EXPECT_TRUE(controller.isTrustPolling());
    scheduler.advance(1s);
    EXPECT_FALSE(controller.isTrustPolling());
    // Giving up ends only the polling. The panel stays open, as trust was never granted.
    EXPECT_FALSE(guide.calls.contains(QStringLiteral("closePanel")));
}

TEST_F(PermissionFlowTest, ChoosingLaterOnlyClosesTheAlert)
{
    accessibility.setTrusted(false);
    controller.requestPermissions();
    // The alert is queued by the request, so it has to be run before its outcome can be checked.
    scheduler.runDue();
    ASSERT_EQ(guide.alerts.size(), 1u);
    EXPECT_TRUE(guide.calls.isEmpty());
    // Declining the alert opens no panel but keeps the poll alive, so a grant made later can still
    // be noticed.
    EXPECT_TRUE(controller.isAccessibilityPolling());
}

}  // namespace
}  // namespace parlendo
