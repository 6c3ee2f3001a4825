// The toggle from outside reaches the session through the hotkey's own press and release.
#include "sessionharness.h"

using namespace std::chrono_literals;

namespace parlendo {
namespace {

// Steps, one letter each: t toggle, p key press, r key release, m the page's manual start,
// l the first audio level (recording), w the tail wait passes (the recording is handed over),
// c the text is committed, s a password field takes the focus, f a plain field does.
struct ToggleCase {
    // Also becomes the suffix of the test's name through the generator below, so it must be unique
    // and made of letters and digits, without spaces.
    const char *name;
    const char *steps;
    // Totals over the whole sequence, not per step.
    int starts;
    size_t handOvers;
    VoiceSessionState state;
};

// GoogleTest finds this overload through the namespace of the type and prints the name in place of
// the raw bytes.
void PrintTo(const ToggleCase &c, std::ostream *os) { *os << c.name; }

class ToggleDictationTest : public SessionHarness {
protected:
    void SetUp() override
    {
        focusField(QStringLiteral("hello"));
        controller.installHotkeyMonitors();
        takeEvents();
    }

    // FAIL returns from this function alone, so it marks the test as failed while the caller goes
    // on with the remaining letters.
    void run(char step)
    {
        switch (step) {
        case 't':
            controller.toggleDictation();
            break;
        case 'p':
            press();
            break;
        case 'r':
            release();
            break;
        case 'm':
            controller.manualStart();
            break;
        case 'l':
            audio.deliverLevel(0.3f);
            break;
        case 'w':
            // No time passes between start and finish in these sequences, so the tail wait has its
            // full length, and this step must cover it for the hand-over to count.
            scheduler.advance(VoiceInputSessionController::kShortestRecording);
            break;
        case 'c':
            controller.setState(VoiceSessionState::committed);
            break;
        case 's':
            focusField(QStringLiteral("secret"))->password = true;
            break;
        case 'f':
            focusField(QStringLiteral("hello"));
            break;
        default:
            FAIL() << "unknown step " << step;
        }
    }
};

class ToggleSequenceTest : public ToggleDictationTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleSequenceTest, RunsTheSessionsTheKeyWould)
{
    for (const char *step = GetParam().steps; *step; ++step)
        run(*step);
    EXPECT_EQ(audio.starts, GetParam().starts);
    EXPECT_EQ(dispatch.calls.size(), GetParam().handOvers);
    EXPECT_EQ(controller.state(), GetParam().state);
}

// In "pltrw" the toggle has already moved the session to Finalizing, so the late key release adds
// nothing. In "stft" the first toggle is refused at the password field, and the second must start
// a session and not pass for a release. In "mltw" the hotkey was not pressed, yet the toggle ends
// the running session.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ToggleSequenceTest,
    ::testing::Values(
        ToggleCase{"ToggleStartsAndToggleEnds", "tltw", 1, 1, VoiceSessionState::finalizing},
        ToggleCase{"TheKeysReleaseEndsAToggledDictation", "tlprw", 1, 1, VoiceSessionState::finalizing},
        ToggleCase{"ToggleEndsTheKeysDictationAndItsReleaseAddsNothing", "pltrw", 1, 1, VoiceSessionState::finalizing},
        ToggleCase{"FinalizingIgnoresTheToggle", "tlttw", 1, 1, VoiceSessionState::finalizing},
        ToggleCase{"AfterTheCommitAToggleStartsTheNext", "tltwct", 2, 1, VoiceSessionState::armed},
        ToggleCase{"ARefusedPasswordFieldDoesNotSwallowTheNextToggle", "stft", 1, 0, VoiceSessionState::armed},
        ToggleCase{"ToggleEndsADictationThePageStarted", "mltw", 1, 1, VoiceSessionState::finalizing}),
    [](const ::testing::TestParamInfo<ToggleCase> &info) { return std::string(info.param.name); });

TEST_F(ToggleDictationTest, ActsAsThePressAndTheRelease)
{
    controller.toggleDictation();
    // Only the first three lines are compared. The flags are 0 because no real key is held.
    EXPECT_EQ(logs().mid(0, 3), QStringList({
                                    QStringLiteral("toggle: (state=Idle hotkeyDown=false)"),
                                    QStringLiteral("🔍 [模式检测] cgFlags=0 nsFlags=0 hasShift=false"),
                                    QStringLiteral("hotkey(右⌃): pressed mode=transcribe (state=Idle)"),
                                }));
    // The hotkey counts as down between the two toggles, which is what lets the second one act as
    // the release.
    EXPECT_TRUE(controller.hotkeyDown());
    audio.deliverLevel(0.3f);
    takeEvents();
    controller.toggleDictation();
    EXPECT_EQ(logs().mid(0, 3), QStringList({
                                    QStringLiteral("toggle: (state=Recording hotkeyDown=true)"),
                                    QStringLiteral("hotkey(右⌃): released (state=Recording)"),
                                    QStringLiteral("session: finish (SenseVoice)"),
                                }));
    EXPECT_FALSE(controller.hotkeyDown());
}

}  // namespace
}  // namespace parlendo
