// The onboarding model over doubles: where it starts, the moves and their bounds, the skip and
// next rules, the permission poll, live choices, and the order of the finish.
#include "onboarding/springstep.h"
#include "onboardingtestenv.h"
#include "settings/localization.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;
using Mic = PermissionGrants::MicrophoneStatus;

// Each test runs on a new fixture: a temporary data home and a rig of doubles whose settings
// outlive the models built over them. A test usually seeds the settings, gets a model from
// shown(), then drives it with moves, released trust answers and steps of the virtual clock.
// Calling shown() again plays a restart of the app, with what the first model stored still there.
class OnboardingModelTest : public ::testing::Test {
protected:
    // Builds a new model over the rig's settings and plays the view's appearance. The rig owns a
    // single model, so a second call destroys the first and leaves earlier references dangling.
    OnboardingModel &shown()
    {
        OnboardingModel &model = rig.makeModel();
        model.viewAppeared();
        return model;
    }
    // Moves forward to the step, the speech model counted as present.
    void walkTo(OnboardingModel &model, int step)
    {
        // Only goes forward: a model already at or past the step is left alone. For the target 3
        // from step 0 it makes three moves, writing the model files on the way out of step 2.
        while (model.currentStep() < step) {
            // goNext() does not leave this step while next is disabled, so without the files the
            // loop would never end. A second walk finds next enabled and writes nothing.
            if (model.currentStep() == OnboardingModel::speechModel && !model.nextEnabled())
                presentSenseVoice(model);
            model.goNext();
        }
    }
    // Empty files are enough, because the rig's engine double only asks whether both names exist
    // in the folder. The ASSERT returns from this helper alone, which is why it must return void.
    void presentSenseVoice(OnboardingModel &model)
    {
        // QFile::open() creates a file but not its folder, so the folder has to come first.
        QDir().mkpath(SenseVoiceDownloader::shared().modelDirectory());
        const QDir folder(SenseVoiceDownloader::shared().modelDirectory());
        for (const char *name : {"model.int8.onnx", "tokens.txt"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Comes after both files are written, since the engine counts the model as downloaded only
        // when it finds the two together.
        model.senseVoice().refreshPresence();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // its own folder.
        ASSERT_TRUE(m_home.isValid());
        // Set before a test makes its first model. The variable belongs to the whole process, and
        // each test of this fixture points it at its own folder again.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    // Declared before the rig, so it is destroyed after it: the folder is still there while the
    // model and the downloaders go away.
    QTemporaryDir m_home;
    OnboardingRig rig;
};

TEST_F(OnboardingModelTest, QuitOnStepThreeReopensOnStepThree)
{
    OnboardingModel &first = shown();
    walkTo(first, OnboardingModel::hotkey);
    EXPECT_EQ(rig.settings.onboardingLastStep(), 3);
    // The view goes away without a finish. The next shown() then replaces this model, so `first`
    // must not be used below that call.
    first.viewDisappeared();

    OnboardingModel &reopened = shown();
    EXPECT_EQ(reopened.currentStep(), 3);
    reopened.goBack();
    EXPECT_EQ(reopened.currentStep(), 2);
    // A move back is stored as well as a move forward, so another restart would open on step 2.
    EXPECT_EQ(rig.settings.onboardingLastStep(), 2);
}

// A stored step outside 0…5 showed the welcome screen with no way on (6 and more) or needed
// several presses to get anywhere (negative): it starts at the welcome step instead.
TEST_F(OnboardingModelTest, StoredStepOutsideTheStepsStartsAtWelcome)
{
    struct Case {
        qint64 stored;
        int expected;
    };
    // 5 is the last step and 6 the first value past it, which pins the upper bound from both
    // sides; 0 and -2 do the same at the lower end.
    for (const Case c : {Case{9, 0}, Case{6, 0}, Case{-2, 0}, Case{5, 5}, Case{0, 0}}) {
        SCOPED_TRACE(c.stored);
        // Written anew for each case before the model is made, because the moves of the round
        // before have stored a step of their own.
        rig.settings.setOnboardingLastStep(c.stored);
        OnboardingModel &model = shown();
        EXPECT_EQ(model.currentStep(), c.expected);
        EXPECT_EQ(model.showsBottomBar(), c.expected < 5);
        model.goNext();
        // A stored 9 starts at 0 and moves to 1. A stored 5 would give 6, but the last step has no
        // next, so it stays at 5.
        EXPECT_EQ(model.currentStep(), std::min(c.expected + 1, 5));
    }
}

TEST_F(OnboardingModelTest, MovesStayWithinTheSteps)
{
    OnboardingModel &model = shown();
    EXPECT_FALSE(model.showsBackButton());
    // The button is hidden here, yet the call itself must also be harmless; the same goes for
    // goNext() on the last step below.
    model.goBack();
    EXPECT_EQ(model.currentStep(), 0);
    walkTo(model, OnboardingModel::complete);
    EXPECT_FALSE(model.showsBottomBar());
    model.goNext();
    EXPECT_EQ(model.currentStep(), 5);
}

TEST_F(OnboardingModelTest, SkipShowsOnlyOnPermissionsWhileNeitherIsGranted)
{
    struct Case {
        const char *name;
        Mic microphone;
        bool trusted;
        bool skip;
    };
    // A single grant is enough to hide the skip button, whichever of the two it is, and a
    // microphone nobody has decided on counts as not granted.
    const Case cases[] = {
        {"neither", Mic::denied, false, true},
        {"microphone only", Mic::authorized, false, false},
        {"accessibility only", Mic::notDetermined, true, false},
        {"both", Mic::authorized, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The microphone status is in place before the model appears, while the trust answer can
        // only follow later, since the rig holds every trust read until answerTrust().
        rig.grants.microphone = c.microphone;
        rig.settings.setOnboardingLastStep(OnboardingModel::permissions);
        OnboardingModel &model = shown();
        rig.answerTrust(c.trusted);
        EXPECT_EQ(model.showsSkipButton(), c.skip);
        // Holds in all four cases: missing permissions change whether skip is offered, never
        // whether the user can go on.
        EXPECT_TRUE(model.nextEnabled());
        model.goBack();
        // Back on the welcome step the button is gone even in the case where neither permission is
        // granted.
        EXPECT_FALSE(model.showsSkipButton());
    }
}

TEST_F(OnboardingModelTest, NextWaitsOnTheSpeechModelOnly)
{
    OnboardingModel &model = shown();
    // walkTo() writes the model files only when it has to leave the speech model step, so arriving
    // there this way still finds them absent.
    walkTo(model, OnboardingModel::speechModel - 1);
    model.goNext();
    ASSERT_EQ(model.currentStep(), OnboardingModel::speechModel);
    EXPECT_FALSE(model.nextEnabled());
    // The move itself refuses, not just the button, so a call that bypasses the view cannot get
    // past the step either.
    model.goNext();
    EXPECT_EQ(model.currentStep(), OnboardingModel::speechModel);

    // Attached before the files appear, so it catches the change that enables next. At least one
    // signal is asked for, as the exact number does not matter to the view.
    QSignalSpy navigation(&model, &OnboardingModel::navigationChanged);
    presentSenseVoice(model);
    EXPECT_GE(navigation.count(), 1);
    EXPECT_TRUE(model.nextEnabled());
    EXPECT_FALSE(model.correction().isReady());  // not required
    model.goNext();
    EXPECT_EQ(model.currentStep(), OnboardingModel::hotkey);
}

TEST_F(OnboardingModelTest, AccessibilityIsPolledEverySecondWhileThePermissionsStepShows)
{
    OnboardingModel &model = shown();
    rig.answerTrust(false);  // the read at appearance
    model.goNext();
    ASSERT_EQ(model.currentStep(), OnboardingModel::permissions);
    // Arriving on the step reads at once instead of waiting for the first tick. The read at
    // appearance was answered above, so this one is new.
    EXPECT_EQ(rig.accessibility.heldTrustRequests(), 1);
    rig.answerTrust(false);
    EXPECT_FALSE(model.axGranted());

    // 999 ms and then 1 ms bracket the interval: no read before the full second, one exactly on
    // it.
    rig.scheduler.advance(999ms);
    EXPECT_EQ(rig.accessibility.heldTrustRequests(), 0);
    rig.scheduler.advance(1ms);
    EXPECT_EQ(rig.accessibility.heldTrustRequests(), 1);
    // A slow answer gets no second read behind it; the next tick reads again.
    rig.scheduler.advance(1000ms);
    EXPECT_EQ(rig.accessibility.heldTrustRequests(), 1);
    // Attached after the earlier answers, so it counts only the change from not trusted to
    // trusted, which must signal once.
    QSignalSpy permissions(&model, &OnboardingModel::permissionsChanged);
    rig.answerTrust(true);
    EXPECT_TRUE(model.axGranted());
    EXPECT_EQ(permissions.count(), 1);

    // Back to the welcome step: no more polling, and activations read nothing.
    model.goBack();
    EXPECT_FALSE(model.isPolling());
    // Five intervals' worth of time. The count below covers both the clock and the activation, as
    // either would leave a held read behind.
    rig.scheduler.advance(5000ms);
    model.applicationActivated();
    EXPECT_EQ(rig.accessibility.heldTrustRequests(), 0);
}

TEST_F(OnboardingModelTest, ActivationRefreshesAtOnceAndTheViewsDisappearanceStopsThePoll)
{
    rig.settings.setOnboardingLastStep(OnboardingModel::permissions);
    OnboardingModel &model = shown();
    rig.answerTrust(false);
    // Changed after the model appeared, so only a new read at the activation can make micGranted()
    // false.
    rig.grants.microphone = Mic::denied;
    model.applicationActivated();
    EXPECT_FALSE(model.micGranted());
    // The clock has not moved and the first read was answered, so the one held here comes from the
    // activation.
    EXPECT_EQ(rig.accessibility.heldTrustRequests(), 1);
    rig.answerTrust(true);
    EXPECT_TRUE(model.axGranted());

    EXPECT_TRUE(model.isPolling());
    // The current step is still permissions: the poll needs the view to be showing as well as the
    // step.
    model.viewDisappeared();
    EXPECT_FALSE(model.isPolling());
    model.applicationActivated();
    EXPECT_EQ(rig.accessibility.heldTrustRequests(), 0);
}

TEST_F(OnboardingModelTest, GrantButtonsAskTheGuideInTheOnboardingsLanguageAndTheMicrophone)
{
    rig.settings.setOnboardingLastStep(OnboardingModel::permissions);
    rig.grants.microphone = Mic::notDetermined;
    OnboardingModel &model = shown();
    model.setSelectedInterfaceLanguage(QStringLiteral("ja"));
    model.requestAccessibility();
    model.setSelectedInterfaceLanguage(QStringLiteral("zh-Hans"));
    model.requestAccessibility();
    // Each request carries the language chosen at that moment, not the one the model started with.
    EXPECT_EQ(rig.host.calls(), (QStringList{QStringLiteral("panel:ja"), QStringLiteral("panel:zh-Hans")}));

    model.requestMicrophone();
    // Fatal on failure, because the next line calls the stored answer.
    ASSERT_TRUE(rig.grants.microphoneAnswer);
    rig.grants.microphoneAnswer(true);
    EXPECT_FALSE(model.micGranted());  // the answer arrives through the event loop
    // Attaching the spy after the answer loses nothing: the signal waits for the event loop, which
    // first runs inside wait().
    QSignalSpy permissions(&model, &OnboardingModel::permissionsChanged);
    EXPECT_TRUE(permissions.wait(1000));
    EXPECT_TRUE(model.micGranted());
}

TEST_F(OnboardingModelTest, ChoicesAreWrittenTheMomentTheyChange)
{
    OnboardingModel &model = shown();
    // Building the rig has already written to the store, so the check below compares with this
    // count rather than with zero.
    const int before = rig.defaults.totalWrites();
    // This choice and the three after it must all be dropped without a write: one is unchanged,
    // two are unknown and one is empty.
    model.setSelectedHotkey(model.selectedHotkey());  // the choice already made
    model.setSelectedHotkey(QStringLiteral("no such key"));
    model.setSelectedLanguage(QStringLiteral("xx-XX"));
    model.setSelectedTheme(QString());
    EXPECT_EQ(rig.defaults.totalWrites(), before);

    model.setSelectedHotkey(rawValue(HotkeyType::rightOption));
    // Read from the store by its key, past the settings object, to show that the value really
    // arrived there.
    EXPECT_EQ(rig.defaults.string(QStringLiteral("hotkey_type")).value_or(QString()),
              rawValue(HotkeyType::rightOption));
    model.setSelectedLanguage(QStringLiteral("ja-JP"));
    model.setSelectedAppearance(rawValue(AppearanceMode::dark));
    model.setSelectedTheme(rawValue(ThemePalette::sproutling));
    model.setSelectedIndicator(rawValue(OverlayIndicatorStyle::waveRipple));
    EXPECT_EQ(rig.settings.language(), QStringLiteral("ja-JP"));
    EXPECT_EQ(rig.settings.appearance(), AppearanceMode::dark);
    EXPECT_EQ(rig.settings.themePalette(), ThemePalette::sproutling);
    EXPECT_EQ(rig.settings.overlayIndicatorStyle(), OverlayIndicatorStyle::waveRipple);

    // Back and forth keeps the choice.
    walkTo(model, OnboardingModel::hotkey);
    model.goBack();
    walkTo(model, OnboardingModel::hotkey);
    EXPECT_EQ(model.selectedHotkey(), rawValue(HotkeyType::rightOption));
}

TEST_F(OnboardingModelTest, ThemeStartsFromTheAppearanceWhenNoneIsChosen)
{
    rig.settings.setThemePalette(std::nullopt);
    rig.settings.setAppearance(AppearanceMode::dark);
    // Every check makes a new model, since the starting theme is worked out from the settings of
    // that moment: dark gives lavenderDream, light gives peachCoral.
    EXPECT_EQ(shown().selectedTheme(), rawValue(ThemePalette::lavenderDream));
    rig.settings.setAppearance(AppearanceMode::light);
    EXPECT_EQ(shown().selectedTheme(), rawValue(ThemePalette::peachCoral));
    rig.settings.setThemePalette(ThemePalette::sproutling);
    // The appearance is still light here, so a palette that was chosen wins over the one the
    // appearance would give.
    EXPECT_EQ(shown().selectedTheme(), rawValue(ThemePalette::sproutling));
}

TEST_F(OnboardingModelTest, FinishWritesEveryChoiceThenCompletesThenHandsOver)
{
    OnboardingModel &model = shown();
    walkTo(model, OnboardingModel::complete);
    // Recording starts after the walk, which keeps the writes of the moves out of the list
    // compared below.
    rig.recordWrites();
    model.finishOnboarding();
    // The exact list fixes the order and rules out extra writes. All six choices are written
    // though the test changed none, the completed flag follows them, and the hand-over calls come
    // last.
    EXPECT_EQ(rig.events, (QStringList{
                              QStringLiteral("write:interface_language"),
                              QStringLiteral("write:hotkey_type"),
                              QStringLiteral("write:asr_language"),
                              QStringLiteral("write:appearance_mode"),
                              QStringLiteral("write:theme_palette"),
                              QStringLiteral("write:overlay_indicator_style"),
                              QStringLiteral("write:onboarding_completed"),
                              QStringLiteral("warmupAll"),
                              QStringLiteral("log:permissions: manual request called"),
                              QStringLiteral("requestPermissions"),
                          }));
    EXPECT_TRUE(rig.settings.onboardingCompleted());
    // Finishing does not reset the stored step.
    EXPECT_EQ(rig.settings.onboardingLastStep(), OnboardingModel::complete);
}

TEST_F(OnboardingModelTest, CheckmarkShowsOneTenthOfASecondAfterTheLastStepAppears)
{
    rig.settings.setOnboardingLastStep(OnboardingModel::personalize);
    OnboardingModel &model = shown();
    model.goNext();
    EXPECT_FALSE(model.showCheckmark());
    // 99 ms and then 1 ms pin the delay to 100 ms on the virtual clock.
    rig.scheduler.advance(99ms);
    EXPECT_FALSE(model.showCheckmark());
    rig.scheduler.advance(1ms);
    EXPECT_TRUE(model.showCheckmark());

    // A new appearance of the view starts it hidden again.
    model.viewDisappeared();
    model.viewAppeared();
    EXPECT_FALSE(model.showCheckmark());
    rig.scheduler.advance(100ms);
    EXPECT_TRUE(model.showCheckmark());
}

TEST_F(OnboardingModelTest, TextsFollowTheInterfaceLanguageAndTheHotkey)
{
    OnboardingModel &model = shown();
    model.setSelectedInterfaceLanguage(QStringLiteral("en"));
    model.setSelectedHotkey(rawValue(HotkeyType::rightOption));
    // Attached after the first two choices, so the signals it counts come from the switch to
    // Chinese below.
    QSignalSpy texts(&model, &OnboardingModel::textsChanged);
    EXPECT_EQ(model.keyCapText(), QStringLiteral("Right ⌥"));
    // The entry at 1 is another key than the chosen one; the picker's longer names add a word to
    // the symbol that the key cap leaves out.
    EXPECT_EQ(model.hotkeyOptions().at(1).toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("Right ⌘ Super"));
    EXPECT_TRUE(model.completeSubtitle().contains(QStringLiteral("Right ⌥")));

    model.setSelectedInterfaceLanguage(QStringLiteral("zh-Hans"));
    EXPECT_GE(texts.count(), 1);
    EXPECT_EQ(model.localeIdentifier(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(model.keyCapText(), QStringLiteral("右⌥"));
    EXPECT_EQ(model.hotkeyOptions().at(1).toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("右⌘ Super"));
    EXPECT_EQ(model.hotkeyOptions().at(0).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Fn"));
    EXPECT_EQ(model.languageOptions().at(0).toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("🇨🇳 简体中文"));
    EXPECT_EQ(model.themeOptions().at(2).toMap().value(QStringLiteral("text")).toString(),
              localizedText(QStringLiteral("theme.sprout"), AppSupportedLocale::zhHans));
}

TEST_F(OnboardingModelTest, HotkeyLabelReplacesEveryPlaceholderAsPlainText)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    // Only the %@ pairs are replaced, each of them. The %d in the last case stays as it is, which
    // a printf-style formatter would have tried to fill.
    const Case cases[] = {
        {"No placeholder.", "No placeholder."},
        {"Hold %@ and speak.", "Hold Right ⌥ and speak."},
        {"%@, then %@ again", "Right ⌥, then Right ⌥ again"},
        {"100%@%d", "100Right ⌥%d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The expected texts hold ⌥, which takes several bytes in UTF-8, so both sides are decoded
        // with fromUtf8().
        EXPECT_EQ(OnboardingModel::withHotkeyLabel(QString::fromUtf8(c.text), QStringLiteral("Right ⌥")),
                  QString::fromUtf8(c.expected));
    }
}

TEST(SpringStep, PhysicalSpringsBecomeValuesPerSixteenMillisecondStep)
{
    // With a response of 0.5 s, 2π / 0.5 ≈ 12.57; its square is the stiffness and 2 × 0.6 × 12.57
    // the damping. Times 0.016 s they give about 2.53 and 0.24.
    const SpringStep checkmark = springStepFor(0.5, 0.6);  // stiffness ≈ 158, damping ≈ 15.1
    EXPECT_NEAR(checkmark.spring, 158 * 0.016, 0.01);
    EXPECT_NEAR(checkmark.damping, 15.1 * 0.016, 0.01);
    // k = 439, c = 29.3 is about spring 7.0, damping 0.47.
    const SpringStep stiff = springStepFor(2 * 3.14159265 / std::sqrt(439.0), 29.3 / (2 * std::sqrt(439.0)));
    // The arguments above run the formula backwards: √439 ≈ 20.95 gives a response near 0.30 and a
    // damping fraction near 0.70. Back through the function that is 439 × 0.016 ≈ 7.02 and 29.3 ×
    // 0.016 ≈ 0.47.
    EXPECT_NEAR(stiff.spring, 7.0, 0.05);
    EXPECT_NEAR(stiff.damping, 0.47, 0.01);
}

}  // namespace
}  // namespace parlendo::test
