/*
 * Checks how ASRSettings takes its values from a key-value store, with defaults for absent keys,
 * fallbacks for damaged ones and migration of older ones, and what an assignment sets off. A
 * setter writes to the store and signals a change, and some also reach the login item, the
 * recording indicators or the usage sync, which are replaced by fakes and spies. The values are
 * read when the object is built, so a test fills the store first and then calls load(). A further
 * load() on the same store acts as a restart of the program.
 */
#include "core/log.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace parlendo;

namespace {

// Counts the calls, because hiding has to happen even when the chosen style stays the same.
struct RecordingIndicatorsSpy final : RecordingIndicators {
    int hideAllCalls = 0;
    void hideAll() override { ++hideAllCalls; }
};

// Keeps every pushed map in order, so a test can check both how often counts were sent and what
// they were.
struct UsageCountsSyncSpy final : UsageCountsSync {
    QList<QMap<QString, qint64>> pushes;
    void push(const QMap<QString, qint64> &dailyCounts) override { pushes.append(dailyCounts); }
};

class ASRSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        setPrintSink([this](const QString &line) { m_printed.append(line); });
    }
    // The sink is shared by the whole program and its lambda points to this fixture, so it must be
    // removed before the fixture goes away.
    void TearDown() override { setPrintSink(nullptr); }

    // Replaces the settings object, which destroys the one before it. A reference from an earlier
    // call must not be used after the next one.
    ASRSettings &load()
    {
        m_settings = std::make_unique<ASRSettings>(m_store, m_loginItem, m_indicators, m_usageSync);
        return *m_settings;
    }

    FakeDefaultsStore m_store;
    FakeLoginItem m_loginItem;
    RecordingIndicatorsSpy m_indicators;
    UsageCountsSyncSpy m_usageSync;
    QStringList m_printed;
    // Declared last, so it is destroyed first, while the store, the login item and the spies it
    // works with still exist.
    std::unique_ptr<ASRSettings> m_settings;
};

// The prefix is followed by the error code and the message of the failing fake login item.
const QString kLoginFailureLine =
    QStringLiteral("[ParlendoAi] 开机启动设置失败: login_item_failed: refused by the fake");

}  // namespace

TEST_F(ASRSettingsTest, EmptyStoreGivesEveryDefaultAndWritesNoKey)
{
    const ASRSettings &s = load();

    EXPECT_EQ(s.provider(), ASRProviderType::senseVoice);
    EXPECT_EQ(s.localWhisperModel(), "medium-q5_0");
    EXPECT_EQ(s.language(), "zh-CN");
    EXPECT_EQ(s.hotkeyType(), HotkeyType::rightControl);  // Fn cannot be seen on X11
    EXPECT_EQ(s.appearance(), AppearanceMode::light);
    EXPECT_EQ(s.correctionBackend(), CorrectionBackend::disabled);
    EXPECT_EQ(s.correctionModelId(), "qwen2.5-1.5b-q4");
    EXPECT_EQ(s.customDictionary(), "");
    // QString compares a null and an empty string as equal, so the line above cannot tell them
    // apart. This one demands an empty text that is not null.
    EXPECT_FALSE(s.customDictionary().isNull());
    EXPECT_TRUE(s.fillerWordRemoval());
    EXPECT_TRUE(s.vadEnabled());
    EXPECT_TRUE(s.sceneAwarenessEnabled());
    EXPECT_TRUE(s.typewriterOutputEnabled());
    EXPECT_TRUE(s.translatorEnabled());
    EXPECT_EQ(s.translationTargetLang(), "英文");
    EXPECT_FALSE(s.punctuationEnabled());
    EXPECT_EQ(s.overlayIndicatorStyle(), OverlayIndicatorStyle::floatingRing);
    EXPECT_EQ(s.interfaceLanguage(), AppInterfaceLanguage::followSystem);
    EXPECT_FALSE(s.onboardingCompleted());
    EXPECT_EQ(s.onboardingLastStep(), 0);
    EXPECT_EQ(s.themePalette(), ThemePalette::sproutling);
    EXPECT_FALSE(s.developerMode());
    EXPECT_FALSE(s.receiveBetaUpdates());
    EXPECT_FALSE(s.translatorPanelPinned());
    EXPECT_FALSE(s.iCloudSyncEnabled());
    EXPECT_FALSE(s.structuredOutputEnabled());
    EXPECT_FALSE(s.structuredOutputUseCustom());
    EXPECT_EQ(s.translatorHotkey(), TranslatorHotkeyType::doubleCmd);
    EXPECT_EQ(s.translatorSourceLang(), "auto");
    EXPECT_EQ(s.inputDeviceUID(), "default");
    EXPECT_EQ(s.structuredOutputPrompt(), "");
    EXPECT_FALSE(s.structuredOutputPrompt().isNull());

    // Defaults stay out of the store, so an absent key remains recognisable as never chosen. The
    // write counter would also reveal a key that was written and removed again.
    EXPECT_TRUE(m_store.keys().isEmpty());
    EXPECT_EQ(m_store.totalWrites(), 0);
    EXPECT_EQ(m_loginItem.registerCalls(), 1);  // first run
    EXPECT_TRUE(s.launchAtLogin());
    EXPECT_TRUE(m_printed.isEmpty());
}

// Loads one older value per case and checks both what the settings report and what the key holds
// afterwards.
TEST_F(ASRSettingsTest, OlderStoredValuesAreMigrated)
{
    struct Case {
        const char *name;
        QString key;
        QVariant stored;
        std::function<bool(const ASRSettings &)> loaded;
        QVariant storedAfter;  // what the key holds after loading
    };
    // The first two cases rewrite the key with the current value, while the last three translate
    // it on reading and leave the stored text alone. The first also shows that a stored provider
    // marks the onboarding as completed.
    const Case cases[] = {
        {"cloud SenseVoice becomes the local one", "asr_provider", QStringLiteral("阿里 SenseVoice (云端)"),
         [](const ASRSettings &s) { return s.provider() == ASRProviderType::senseVoice && s.onboardingCompleted(); },
         QStringLiteral("SenseVoice")},
        {"follow-system appearance becomes light", "appearance_mode", QStringLiteral("跟随系统"),
         [](const ASRSettings &s) { return s.appearance() == AppearanceMode::light; }, QStringLiteral("浅色")},
        {"retired correction model reads as the default, store kept", "correction_model_id",
         QStringLiteral("gemma-4-e2b-q4"),
         [](const ASRSettings &s) { return s.correctionModelId() == "qwen2.5-1.5b-q4"; },
         QStringLiteral("gemma-4-e2b-q4")},
        {"older indicator label read, store kept", "overlay_indicator_style", QStringLiteral("灵动岛"),
         [](const ASRSettings &s) { return s.overlayIndicatorStyle() == OverlayIndicatorStyle::notchPill; },
         QStringLiteral("灵动岛")},
        {"older interface language name read, store kept", "interface_language", QStringLiteral("日本語"),
         [](const ASRSettings &s) { return s.interfaceLanguage() == AppInterfaceLanguage::japanese; },
         QStringLiteral("日本語")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case, so the final check of the keys sees nothing from other
        // cases.
        FakeDefaultsStore store;
        store.setObject(c.key, c.stored);
        NoRecordingIndicators indicators;
        NoUsageCountsSync sync;
        // An enabled login item keeps the first-run registration out of these cases.
        FakeLoginItem loginItem(LoginItem::Status::enabled);
        const ASRSettings s(store, loginItem, indicators, sync);
        EXPECT_TRUE(c.loaded(s));
        EXPECT_EQ(store.object(c.key), c.storedAfter);
        // Loading must not add keys. The completed onboarding derived from the provider, for
        // example, is not written down.
        EXPECT_EQ(store.keys(), QStringList{c.key});
    }
}

// A value that cannot be used is replaced in memory but stays in the store as it was found.
TEST_F(ASRSettingsTest, DamagedValuesFallBackWithoutTouchingTheStore)
{
    struct Case {
        const char *name;
        QString key;
        QVariant stored;
        std::function<bool(const ASRSettings &)> loaded;
    };
    // Texts must match exactly: "Fn " with a trailing space falls back to the right Control key,
    // while "Fn" is kept. The switches accept neither text nor number, so "false" and 0 both leave
    // their default of true. onboarding_completed is more lenient and takes "yes" as true. An
    // empty palette text means no palette, whereas an unknown one gives the default. A number is
    // accepted as a language text, but data is not accepted as a dictionary.
    const Case cases[] = {
        {"provider in other letter case", "asr_provider", QStringLiteral("senseVoice"),
         [](const ASRSettings &s) { return s.provider() == ASRProviderType::senseVoice; }},
        {"provider as a dictionary", "asr_provider", QVariantMap{{"a", 1}},
         [](const ASRSettings &s) { return s.provider() == ASRProviderType::senseVoice && !s.onboardingCompleted(); }},
        {"unknown hotkey", "hotkey_type", QStringLiteral("Fn "),
         [](const ASRSettings &s) { return s.hotkeyType() == HotkeyType::rightControl; }},
        {"Fn stays Fn when chosen", "hotkey_type", QStringLiteral("Fn"),
         [](const ASRSettings &s) { return s.hotkeyType() == HotkeyType::fn; }},
        {"appearance other than dark", "appearance_mode", QStringLiteral("Dark"),
         [](const ASRSettings &s) { return s.appearance() == AppearanceMode::light; }},
        {"unknown correction backend", "correction_backend", QStringLiteral("mlx"),
         [](const ASRSettings &s) { return s.correctionBackend() == CorrectionBackend::disabled; }},
        {"switch holding a text", "vad_enabled", QStringLiteral("false"),
         [](const ASRSettings &s) { return s.vadEnabled(); }},
        {"switch holding a number", "translator_enabled", qint64(0),
         [](const ASRSettings &s) { return s.translatorEnabled(); }},
        {"palette in capitals", "theme_palette", QStringLiteral("PEACH"),
         [](const ASRSettings &s) { return s.themePalette() == ThemePalette::sproutling; }},
        {"palette stored as no palette", "theme_palette", QString(""),
         [](const ASRSettings &s) { return !s.themePalette().has_value(); }},
        {"empty indicator style", "overlay_indicator_style", QString(""),
         [](const ASRSettings &s) { return s.overlayIndicatorStyle() == OverlayIndicatorStyle::floatingRing; }},
        {"unknown interface language", "interface_language", QStringLiteral("klingon"),
         [](const ASRSettings &s) { return s.interfaceLanguage() == AppInterfaceLanguage::followSystem; }},
        {"unknown translator hotkey", "translator_hotkey", QStringLiteral("double_fn"),
         [](const ASRSettings &s) { return s.translatorHotkey() == TranslatorHotkeyType::doubleCmd; }},
        {"language stored as a number reads as its text", "asr_language", qint64(42),
         [](const ASRSettings &s) { return s.language() == "42"; }},
        {"dictionary stored as data", "custom_dictionary", QByteArray("x"),
         [](const ASRSettings &s) { return s.customDictionary() == ""; }},
        {"onboarding completed as a text", "onboarding_completed", QStringLiteral("yes"),
         [](const ASRSettings &s) { return s.onboardingCompleted(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDefaultsStore store;
        store.setObject(c.key, c.stored);
        // Taken after the test's own write, so the comparison below counts just the writes made
        // while loading.
        const int writesBefore = store.totalWrites();
        NoRecordingIndicators indicators;
        NoUsageCountsSync sync;
        FakeLoginItem loginItem(LoginItem::Status::enabled);
        const ASRSettings s(store, loginItem, indicators, sync);
        EXPECT_TRUE(c.loaded(s));
        EXPECT_EQ(store.totalWrites(), writesBefore);
        // The store hands values back in their normalized form, so the expected value is brought
        // into that form too.
        EXPECT_EQ(store.object(c.key), DefaultsStore::normalized(c.stored));
    }
}

TEST_F(ASRSettingsTest, OnboardingCountsAsDoneForOlderUsersWhoChoseARecogniser)
{
    struct Case {
        const char *name;
        QVariant completed;  // invalid: absent
        QVariant provider;
        bool expected;
    };
    // A stored completion flag decides, even when it is false. Without one, a stored provider text
    // counts as a sign of earlier use, and the text need not name a known provider, as "whatever"
    // shows.
    const Case cases[] = {
        {"nothing stored", {}, {}, false},
        {"provider chosen", {}, QStringLiteral("Paraformer"), true},
        {"unknown provider text still counts", {}, QStringLiteral("whatever"), true},
        {"explicit false wins over a provider", false, QStringLiteral("Paraformer"), false},
        {"explicit true", true, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDefaultsStore store;
        // Both keys are set in every case, with an invalid value standing for a key that is not
        // there.
        store.setObject(QStringLiteral("onboarding_completed"), c.completed);
        store.setObject(QStringLiteral("asr_provider"), c.provider);
        NoRecordingIndicators indicators;
        NoUsageCountsSync sync;
        FakeLoginItem loginItem(LoginItem::Status::enabled);
        EXPECT_EQ(ASRSettings(store, loginItem, indicators, sync).onboardingCompleted(), c.expected);
    }
}

// Writing and signalling are separate: a repeated assignment of the same value goes to the store
// again but sends no second signal.
TEST_F(ASRSettingsTest, AssignmentWritesEveryTimeAndNotifiesOnlyOfAChange)
{
    struct Case {
        const char *name;
        QString key;
        // The signal as a member pointer, so one loop can attach its spy to a different signal in
        // each case.
        void (ASRSettings::*changed)();
        std::function<void(ASRSettings &)> assign;
        QVariant stored;
    };
    // Each value must differ from what is loaded, or the first assignment would send no signal.
    // The two palette cases depend on their order: the first stores no palette, and the second
    // starts from that and changes to lavender.
    const Case cases[] = {
        {"provider", "asr_provider", &ASRSettings::providerChanged,
         [](ASRSettings &s) { s.setProvider(ASRProviderType::whisperLocal); }, QStringLiteral("Whisper 本地")},
        {"appearance", "appearance_mode", &ASRSettings::appearanceChanged,
         [](ASRSettings &s) { s.setAppearance(AppearanceMode::dark); }, QStringLiteral("深色")},
        {"hotkey", "hotkey_type", &ASRSettings::hotkeyTypeChanged,
         [](ASRSettings &s) { s.setHotkeyType(HotkeyType::rightCommand); }, QStringLiteral("右 ⌘ Command")},
        {"interface language", "interface_language", &ASRSettings::interfaceLanguageChanged,
         [](ASRSettings &s) { s.setInterfaceLanguage(AppInterfaceLanguage::korean); }, QStringLiteral("ko")},
        {"text", "custom_dictionary", &ASRSettings::customDictionaryChanged,
         [](ASRSettings &s) { s.setCustomDictionary(QStringLiteral("词")); }, QStringLiteral("词")},
        {"switch", "punctuation_enabled", &ASRSettings::punctuationEnabledChanged,
         [](ASRSettings &s) { s.setPunctuationEnabled(true); }, true},
        {"integer", "onboarding_last_step", &ASRSettings::onboardingLastStepChanged,
         [](ASRSettings &s) { s.setOnboardingLastStep(3); }, qint64(3)},
        {"no palette", "theme_palette", &ASRSettings::themePaletteChanged,
         [](ASRSettings &s) { s.setThemePalette(std::nullopt); }, QString("")},
        {"palette", "theme_palette", &ASRSettings::themePaletteChanged,
         [](ASRSettings &s) { s.setThemePalette(ThemePalette::lavenderDream); }, QStringLiteral("lavender")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object over the same store, so it starts with whatever the earlier cases have
        // written.
        ASRSettings &s = load();
        QSignalSpy spy(&s, c.changed);

        c.assign(s);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(m_store.object(c.key), c.stored);
        // Counted after the first assignment, so exactly one more write is expected from the
        // second.
        const int writes = m_store.writeCount(c.key);

        c.assign(s);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(m_store.writeCount(c.key), writes + 1);
    }
}

// Assigns through one object and reads through another, so the values can only have travelled
// through the store. Each assigned value differs from its default in the first test, so a field
// that was not stored would come back as the default and fail.
TEST_F(ASRSettingsTest, EveryFieldReadsBackWhatWasAssigned)
{
    {
        ASRSettings &s = load();
        s.setProvider(ASRProviderType::qwen3ASR);
        // An invented name on purpose: the model name is free text and is returned as given.
        s.setLocalWhisperModel(QStringLiteral("lab-x"));
        s.setLanguage(QStringLiteral("ja-JP"));
        s.setHotkeyType(HotkeyType::leftOption);
        s.setAppearance(AppearanceMode::dark);
        s.setCorrectionBackend(CorrectionBackend::appleMlx);
        // Has to be a model that is still offered, since a retired one such as gemma-4-e2b-q4
        // would be read back as the default.
        s.setCorrectionModelId(QStringLiteral("llama-3.2-1b-q4"));
        s.setCustomDictionary(QStringLiteral("a\nb"));
        s.setFillerWordRemoval(false);
        s.setVadEnabled(false);
        s.setTranslationTargetLang(QStringLiteral("日本語"));
        s.setSceneAwarenessEnabled(false);
        s.setTypewriterOutputEnabled(false);
        s.setPunctuationEnabled(true);
        s.setOverlayIndicatorStyle(OverlayIndicatorStyle::waveRipple);
        s.setInterfaceLanguage(AppInterfaceLanguage::spanish);
        s.setOnboardingCompleted(true);
        s.setOnboardingLastStep(7);
        // No palette has to survive as a choice of its own. It is stored as an empty text, because
        // an absent key would be read as the default palette.
        s.setThemePalette(std::nullopt);
        s.setDeveloperMode(true);
        s.setReceiveBetaUpdates(true);
        s.setTranslatorEnabled(false);
        s.setTranslatorHotkey(TranslatorHotkeyType::doubleShift);
        s.setTranslatorPanelPinned(true);
        s.setTranslatorSourceLang(QStringLiteral("中文"));
        s.setICloudSyncEnabled(true);
        s.setInputDeviceUID(QStringLiteral("alsa_input.usb"));
        s.setStructuredOutputEnabled(true);
        s.setStructuredOutputPrompt(QStringLiteral("p"));
        s.setStructuredOutputUseCustom(true);
    }
    // Destroys the first object, whose reference ended with the block above, and reads everything
    // anew.
    const ASRSettings &s = load();
    EXPECT_EQ(s.provider(), ASRProviderType::qwen3ASR);
    EXPECT_EQ(s.localWhisperModel(), "lab-x");
    EXPECT_EQ(s.language(), "ja-JP");
    EXPECT_EQ(s.hotkeyType(), HotkeyType::leftOption);
    EXPECT_EQ(s.appearance(), AppearanceMode::dark);
    EXPECT_EQ(s.correctionBackend(), CorrectionBackend::appleMlx);
    EXPECT_EQ(s.correctionModelId(), "llama-3.2-1b-q4");
    EXPECT_EQ(s.customDictionary(), "a\nb");
    EXPECT_FALSE(s.fillerWordRemoval());
    EXPECT_FALSE(s.vadEnabled());
    EXPECT_EQ(s.translationTargetLang(), "日本語");
    EXPECT_FALSE(s.sceneAwarenessEnabled());
    EXPECT_FALSE(s.typewriterOutputEnabled());
    EXPECT_TRUE(s.punctuationEnabled());
    EXPECT_EQ(s.overlayIndicatorStyle(), OverlayIndicatorStyle::waveRipple);
    EXPECT_EQ(s.interfaceLanguage(), AppInterfaceLanguage::spanish);
    EXPECT_TRUE(s.onboardingCompleted());
    EXPECT_EQ(s.onboardingLastStep(), 7);
    EXPECT_EQ(s.themePalette(), std::nullopt);
    EXPECT_TRUE(s.developerMode());
    EXPECT_TRUE(s.receiveBetaUpdates());
    EXPECT_FALSE(s.translatorEnabled());
    EXPECT_EQ(s.translatorHotkey(), TranslatorHotkeyType::doubleShift);
    EXPECT_TRUE(s.translatorPanelPinned());
    EXPECT_EQ(s.translatorSourceLang(), "中文");
    EXPECT_TRUE(s.iCloudSyncEnabled());
    EXPECT_EQ(s.inputDeviceUID(), "alsa_input.usb");
    EXPECT_TRUE(s.structuredOutputEnabled());
    EXPECT_EQ(s.structuredOutputPrompt(), "p");
    EXPECT_TRUE(s.structuredOutputUseCustom());
}

// The hiding does not depend on a change of style.
TEST_F(ASRSettingsTest, ChoosingAnIndicatorStyleHidesIndicatorsEveryTime)
{
    ASRSettings &s = load();
    QSignalSpy spy(&s, &ASRSettings::overlayIndicatorStyleChanged);

    s.setOverlayIndicatorStyle(OverlayIndicatorStyle::floatingRing);  // the current style
    EXPECT_EQ(m_indicators.hideAllCalls, 1);
    EXPECT_EQ(spy.count(), 0);
    // The key was absent before, so even choosing the default style writes it down.
    EXPECT_EQ(m_store.object(QStringLiteral("overlay_indicator_style")), QStringLiteral("floating_ring"));

    s.setOverlayIndicatorStyle(OverlayIndicatorStyle::threeBody);
    EXPECT_EQ(m_indicators.hideAllCalls, 2);
    EXPECT_EQ(spy.count(), 1);
}

// Each switch to on sends the stored daily counts, also when the sync was on already.
TEST_F(ASRSettingsTest, SwitchingCloudSyncOnPushesTheDailyCounts)
{
    struct Case {
        const char *name;
        QVariant stored;
        QMap<QString, qint64> pushed;
    };
    // Entries are judged one by one: the text "4" and the fraction 1.5 are left out, while an int
    // and a qint64 both pass. When the key is absent or holds a list, an empty map is pushed, so a
    // push still takes place.
    const Case cases[] = {
        {"counts", QVariantMap{{"2024-05-01", 3}, {"2024-05-02", qint64(12)}}, {{"2024-05-01", 3}, {"2024-05-02", 12}}},
        {"absent", {}, {}},
        {"not a dictionary", QVariantList{1, 2}, {}},
        {"a value that is not an integer is left out, the others pushed",
         QVariantMap{{"2024-05-01", 3}, {"2024-05-02", "4"}},
         {{"2024-05-01", 3}}},
        {"a fraction is not an integer", QVariantMap{{"2024-05-01", 1.5}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_usageSync.pushes.clear();
        // Replaces the counts of the case before. The invalid value of the second case leaves the
        // key absent.
        m_store.setObject(QStringLiteral("usage_metrics_daily_counts"), c.stored);
        // The case before ended with the sync switched off in the store, so switching it on is a
        // change again and the spy counts one signal.
        ASRSettings &s = load();
        QSignalSpy spy(&s, &ASRSettings::iCloudSyncEnabledChanged);

        s.setICloudSyncEnabled(true);
        s.setICloudSyncEnabled(true);  // pushes again, tells nobody
        // Stops the test on a wrong number, because first() on an empty list is not allowed.
        ASSERT_EQ(m_usageSync.pushes.size(), 2);
        EXPECT_EQ(m_usageSync.pushes.first(), c.pushed);
        EXPECT_EQ(spy.count(), 1);

        // Switching off stores false but pushes nothing, so the count stays at two.
        s.setICloudSyncEnabled(false);
        EXPECT_EQ(m_usageSync.pushes.size(), 2);
        EXPECT_EQ(m_store.object(QStringLiteral("icloud_sync_enabled")), false);
    }
}

// The text is split at line breaks, and each line is trimmed at both ends and dropped when nothing
// is left.
TEST_F(ASRSettingsTest, DictionaryWordsAreTrimmedNonEmptyLinesInOrder)
{
    ASRSettings &s = load();
    // The carriage return of a Windows line ending goes with the trimming. The second ParlendoAi
    // stays, since duplicates are not removed.
    s.setCustomDictionary(QStringLiteral("  ParlendoAi \r\n\nKubernetes\nParlendoAi"));
    EXPECT_EQ(s.customDictionaryWords(), (QStringList{"ParlendoAi", "Kubernetes", "ParlendoAi"}));

    // U+3000 is the ideographic space of Chinese and Japanese text and is trimmed like any other,
    // while the space inside "two words" is kept.
    s.setCustomDictionary(QStringLiteral("two words\n\u3000全角\u3000\n\n"));
    EXPECT_EQ(s.customDictionaryWords(), (QStringList{"two words", "全角"}));

    s.setCustomDictionary(QString());
    EXPECT_TRUE(s.customDictionaryWords().isEmpty());
}

// Registration at start happens for the status notRegistered alone. If it also happened for
// disabled, the program would undo the user's choice at each launch.
TEST_F(ASRSettingsTest, LoginItemIsRegisteredOnlyOnTheFirstRun)
{
    struct Case {
        const char *name;
        LoginItem::Status status;
        bool launchAtLogin;
        int registerCalls;
    };
    // The switch shows true only when the item is really enabled, so an item waiting for approval
    // or one that cannot be read shows false.
    const Case cases[] = {
        {"first run", LoginItem::Status::notRegistered, true, 1},
        {"registered", LoginItem::Status::enabled, true, 0},
        {"switched off by the user", LoginItem::Status::disabled, false, 0},
        {"waiting for approval", LoginItem::Status::requiresApproval, false, 0},
        {"unreadable", LoginItem::Status::notFound, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new fake sets both the status and the call counters back. It must come
        // before load(), which reads the status and may register.
        m_loginItem = FakeLoginItem(c.status);
        EXPECT_EQ(load().launchAtLogin(), c.launchAtLogin);
        EXPECT_EQ(m_loginItem.registerCalls(), c.registerCalls);
        EXPECT_EQ(m_loginItem.unregisterCalls(), 0);
    }
}

// The failure is set before loading, so the registration of the first run is the one refused. The
// switch then shows false and a single line is printed.
TEST_F(ASRSettingsTest, FailedFirstRunRegistrationReportsTheRealState)
{
    m_loginItem.setFailing(true);
    EXPECT_FALSE(load().launchAtLogin());
    EXPECT_EQ(m_printed, QStringList{kLoginFailureLine});
}

// Repeated assignments reach the login item again, but a signal is sent only when the shown value
// changes.
TEST_F(ASRSettingsTest, LaunchAtLoginSwitchRegistersAndUnregistersEveryTime)
{
    // Starting from enabled avoids the first-run registration, so the switch begins at true
    // without any call to the fake.
    m_loginItem = FakeLoginItem(LoginItem::Status::enabled);
    ASRSettings &s = load();
    QSignalSpy spy(&s, &ASRSettings::launchAtLoginChanged);

    s.setLaunchAtLogin(false);
    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::disabled);
    // The same value again: a second unregister call, but still one signal.
    s.setLaunchAtLogin(false);
    EXPECT_EQ(m_loginItem.unregisterCalls(), 2);
    EXPECT_EQ(spy.count(), 1);

    s.setLaunchAtLogin(true);
    EXPECT_TRUE(s.launchAtLogin());
    EXPECT_EQ(m_loginItem.status(), LoginItem::Status::enabled);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(m_store.totalWrites(), 0);  // the login item is its own record
    EXPECT_TRUE(m_printed.isEmpty());
}

// After a refused registration the setting follows the login item and not the value that was asked
// for.
TEST_F(ASRSettingsTest, FailedSwitchLogsAndShowsTheRealState)
{
    m_loginItem = FakeLoginItem(LoginItem::Status::disabled);
    ASRSettings &s = load();
    QSignalSpy spy(&s, &ASRSettings::launchAtLoginChanged);
    // Set after loading, so the printed line and the signal can only come from the switch below.
    m_loginItem.setFailing(true);

    // The value is false before and after this call. A signal sent only on a change of value would
    // leave a control that has already moved showing true.
    s.setLaunchAtLogin(true);

    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_EQ(spy.count(), 1);  // tells the switch to move back
    EXPECT_EQ(m_printed, QStringList{kLoginFailureLine});
}

// Goes through the Qt properties by name, as QML does. They take the same texts that are stored,
// with exact letter case: "peach" is accepted and "Peach" is not.
TEST_F(ASRSettingsTest, QmlFacesTakeRawValuesAndRefuseOthers)
{
    ASRSettings &s = load();
    // Taken before the refused values, to show that they do not reach the store.
    const int writes = m_store.totalWrites();

    // setProperty returns true because the property exists and takes a string. It says nothing
    // about whether the setter accepted the text, so the getters are checked below.
    EXPECT_TRUE(s.setProperty("provider", QStringLiteral("Nonsense")));
    EXPECT_TRUE(s.setProperty("themePalette", QStringLiteral("Peach")));
    EXPECT_EQ(s.provider(), ASRProviderType::senseVoice);
    EXPECT_EQ(s.themePalette(), ThemePalette::sproutling);
    EXPECT_EQ(m_store.totalWrites(), writes);

    s.setProperty("provider", QStringLiteral("Paraformer"));
    s.setProperty("hotkeyType", QStringLiteral("左 ⌃ Control"));
    s.setProperty("themePalette", QStringLiteral("peach"));
    EXPECT_EQ(s.provider(), ASRProviderType::paraformer);
    EXPECT_EQ(s.hotkeyType(), HotkeyType::leftControl);
    EXPECT_EQ(s.property("themePalette").toString(), "peach");
    // An empty text is the one value outside the palette names that is accepted, and it means no
    // palette.
    s.setProperty("themePalette", QString());
    EXPECT_EQ(s.themePalette(), std::nullopt);
    // No dictionary was assigned in this test, so the derived word list is readable as a property
    // and empty.
    EXPECT_EQ(s.property("customDictionaryWords").toStringList(), QStringList());
}
