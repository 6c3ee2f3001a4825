// The press's focus capture waits on other applications while our events keep being handled: a
// release (and even the next press) can arrive inside any of its waits.
#include "sessionharness.h"

using namespace std::chrono_literals;

namespace parlendo {
namespace {

class CaptureWaitTest : public SessionHarness {
protected:
    void SetUp() override
    {
        m_field = focusField(QStringLiteral("hello"));
        controller.installHotkeyMonitors();
    }

    // Runs `work` inside the `n`-th wait on another application from now on (1-based); 0 only counts.
    void onWait(int n, std::function<void()> work)
    {
        m_waits = 0;
        auto hook = [this, n, work = std::move(work)] {
            if (++m_waits == n && work)
                work();
        };
        accessibility.duringCall = hook;
        m_field->duringRead = hook;
    }
    void stopWaitHooks()
    {
        accessibility.duringCall = nullptr;
        m_field->duringRead = nullptr;
    }

    // How many times a press's start waits on another application.
    int waitsOfAStart()
    {
        onWait(0, nullptr);
        press();
        const int waits = m_waits;
        stopWaitHooks();
        release();
        scheduler.advance(1s);
        endSession();
        audio.starts = 0;
        audio.stops = 0;
        dispatch.calls.clear();
        indicators.calls.clear();
        return waits;
    }

    // What the dispatch does once asked: stops the capture, and the session ends (its recording
    // held nothing).
    void endSession()
    {
        controller.stopAudioIfRunning(true);
        controller.failSession(controller.currentSession(), {}, {});
    }

    bool indicatorShown() const { return indicators.calls.contains(QStringLiteral("show 100,200 300x30")); }

    std::shared_ptr<FakeAccessibleElement> m_field;
    int m_waits = 0;
};

TEST_F(CaptureWaitTest, ReleaseInsideTheCaptureWaitStartsNoAudio)
{
    const int waits = waitsOfAStart();
    ASSERT_GE(waits, 2);
    for (int n = 1; n <= waits; ++n) {
        SCOPED_TRACE(testing::Message() << "released inside wait " << n << " of " << waits);
        onWait(n, [this] { release(); });
        press();
        stopWaitHooks();
        const quint64 session = controller.currentSession();

        // The release finished the session: its (empty) recording went to the dispatch once, no
        // audio was started after it, no indicator came up.
        EXPECT_EQ(audio.starts, 0);
        EXPECT_FALSE(audio.isRunning());
        EXPECT_FALSE(indicatorShown());
        EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
        scheduler.advance(10s);
        ASSERT_EQ(dispatch.calls.size(), 1u);
        EXPECT_EQ(dispatch.calls[0], std::make_pair(ASRProviderType::senseVoice, session));
        endSession();
        EXPECT_EQ(controller.state(), VoiceSessionState::idle);

        // The next press works as ever.
        press();
        EXPECT_EQ(controller.currentSession(), session + 1);
        EXPECT_EQ(audio.starts, 1);
        EXPECT_TRUE(audio.isRunning());
        EXPECT_TRUE(indicatorShown());
        release();
        scheduler.advance(300ms);
        ASSERT_EQ(dispatch.calls.size(), 2u);
        EXPECT_EQ(dispatch.calls[1], std::make_pair(ASRProviderType::senseVoice, session + 1));
        endSession();
        EXPECT_EQ(audio.stops, 1);
        audio.stops = 0;
        audio.starts = 0;
        dispatch.calls.clear();
        indicators.calls.clear();
    }
}

TEST_F(CaptureWaitTest, NextPressInsideTheCaptureWaitRunsItsOwnSessionOnce)
{
    const int waits = waitsOfAStart();
    for (int n = 1; n <= waits; ++n) {
        SCOPED_TRACE(testing::Message() << "released and pressed again inside wait " << n << " of " << waits);
        const auto first = focusField(QStringLiteral("hello"));
        m_field = first;
        std::shared_ptr<FakeAccessibleElement> second;
        onWait(n, [&] {
            release();
            endSession();
            second = focusField(QStringLiteral("other"), 5151);
            press();
        });
        press();
        stopWaitHooks();
        ASSERT_TRUE(second);

        // One recording, for the second session, aimed at what had the focus at its own press.
        EXPECT_EQ(controller.state(), VoiceSessionState::armed);
        EXPECT_EQ(audio.starts, 1);
        EXPECT_TRUE(audio.isRunning());
        EXPECT_EQ(controller.targetElement(), second);
        EXPECT_EQ(controller.capturedFocusPID(), 5151);
        EXPECT_EQ(controller.baseText(), QStringLiteral("other"));
        EXPECT_EQ(indicators.calls.count(QStringLiteral("show 100,200 300x30")), 1);

        release();
        scheduler.advance(300ms);
        const quint64 session = controller.currentSession();
        EXPECT_EQ(dispatch.calls, (std::vector<std::pair<ASRProviderType, quint64>>{
                                      {ASRProviderType::senseVoice, session - 1},
                                      {ASRProviderType::senseVoice, session},
                                  }));
        endSession();
        EXPECT_FALSE(audio.isRunning());
        audio.starts = 0;
        dispatch.calls.clear();
        indicators.calls.clear();
    }
}

}  // namespace
}  // namespace parlendo
