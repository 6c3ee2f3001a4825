// The settings page's state: the permission poll on the virtual clock, the model reload while
// the page is shown, the translator hotkey hand-over, the permission actions, the counts, the
// version text and the sync folder.
#include "settings/interfacelanguage.h"
#include "settings/localization.h"
#include "settingstestenv.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;
using test::SettingsEnv;

// SettingsEnv is a base class, so the doubles exist before the view that refers to them and are
// destroyed after it. Each test gets a fresh set.
class SettingsViewTest : public testing::Test, public SettingsEnv {
protected:
    SettingsView view{services()};
};

// ---- Permissions: read on appearing, then every 2 s while shown ----

TEST_F(SettingsViewTest, AppearingReadsBothPermissionsAtOnce)
{
    accessibility.setTrusted(true);
    grants.microphone = PermissionGrants::MicrophoneStatus::denied;
    view.appear();
    // The trust answer is posted to the virtual clock with a delay of zero and arrives when the
    // due work is run.
    scheduler.runDue();
    EXPECT_FALSE(view.micGranted());
    EXPECT_TRUE(view.accessibilityGranted());
    // Trust must come through requestTrust(); a single synchronous read would count here and fail
    // the test.
    EXPECT_EQ(accessibility.synchronousReads, 0);
}

TEST_F(SettingsViewTest, AChangeShowsWithinOneTick)
{
    view.appear();
    scheduler.runDue();
    ASSERT_TRUE(view.micGranted());
    ASSERT_FALSE(view.accessibilityGranted());

    grants.microphone = PermissionGrants::MicrophoneStatus::denied;
    accessibility.setTrusted(true);
    // One interval is enough for both: the tick reads the microphone directly, and the trust
    // answer, with no delay, falls due within the same advance.
    scheduler.advance(SettingsView::kPermissionPollInterval);
    EXPECT_FALSE(view.micGranted());
    EXPECT_TRUE(view.accessibilityGranted());
}

TEST_F(SettingsViewTest, NoChangeWritesNothing)
{
    accessibility.setTrusted(true);
    view.appear();
    scheduler.runDue();
    QSignalSpy mic(&view, &SettingsView::micGrantedChanged);
    QSignalSpy trust(&view, &SettingsView::accessibilityGrantedChanged);
    // Counting starts after the reading done on appearing, so the difference below is the number
    // of ticks alone.
    const int readsBefore = grants.reads;
    // Ten intervals of 2 s give ten readings with the same result. The polling goes on, yet
    // neither signal may be raised when the value stays as it was.
    scheduler.advance(10 * SettingsView::kPermissionPollInterval);
    EXPECT_EQ(grants.reads - readsBefore, 10);
    EXPECT_EQ(mic.count(), 0);
    EXPECT_EQ(trust.count(), 0);
}

TEST_F(SettingsViewTest, ASlowTrustAnswerDelaysNoTickAndNeverHasTwoReadingsOut)
{
    // The first request goes out at 0 s and is answered at 1.5 s, before the first tick at 2 s. So
    // one request is counted up to 1999 ms, and the tick is free to send the second.
    accessibility.answerDelay = 1500ms;
    view.appear();
    const int readsAtAppear = grants.reads;
    scheduler.advance(1999ms);
    EXPECT_EQ(accessibility.requests, 1);
    scheduler.advance(1ms);  // the tick at 2 s comes on time, and its trust reading goes out
    EXPECT_EQ(grants.reads, readsAtAppear + 1);
    EXPECT_EQ(accessibility.requests, 2);

    // An answer slower than the poll: the ticks still come, but no second reading starts.
    accessibility.answerDelay = 5000ms;
    scheduler.advance(2000ms);  // 3.5 s: the second answer; 4 s: a tick and the third reading
    EXPECT_EQ(grants.reads, readsAtAppear + 2);
    EXPECT_EQ(accessibility.requests, 3);
    accessibility.setTrusted(true);
    scheduler.advance(4000ms);  // 8 s: two more ticks, the reading of 4 s still out
    // The ticks at 6 s and 8 s read the microphone, which brings the count from 2 to 4, but they
    // send no trust request while the one of 4 s is unanswered.
    EXPECT_EQ(grants.reads, readsAtAppear + 4);
    EXPECT_EQ(accessibility.requests, 3);
    // Trust was granted just after 4 s, but the view learns of it with the answer, which carries
    // the trust of the moment it is given.
    EXPECT_FALSE(view.accessibilityGranted());
    scheduler.advance(1000ms);  // 9 s: its answer
    EXPECT_TRUE(view.accessibilityGranted());
}

TEST_F(SettingsViewTest, NothingIsReadWhileHidden)
{
    view.appear();
    scheduler.runDue();
    view.disappear();
    // Both counters are taken after the page is left, so a single reading in the following 20 s
    // would show.
    const int reads = grants.reads;
    const int requests = accessibility.requests;
    scheduler.advance(10 * SettingsView::kPermissionPollInterval);
    EXPECT_EQ(grants.reads, reads);
    EXPECT_EQ(accessibility.requests, requests);
}

// ---- Model reload ----

struct ReloadCase {
    const char *name;
    // Tells whether appear() is called before the change; the hidden case never calls it.
    bool shown;
    // Works on the settings object directly and not through the view, as a change made elsewhere
    // in the app would.
    std::function<void(ASRSettings &)> change;
    // How often the reload callback must have run by the end, with the effect of appear()
    // included.
    int reloads;
};

void PrintTo(const ReloadCase &c, std::ostream *out) { *out << c.name; }

class ModelReload : public testing::TestWithParam<ReloadCase> {};

TEST_P(ModelReload, FollowsTheChosenModelsOnlyWhileShown)
{
    // This fixture carries the parameter but no doubles, so the environment is made here, before
    // the view that refers to it.
    SettingsEnv env;
    SettingsView view(env.services());
    if (GetParam().shown)
        view.appear();
    GetParam().change(env.settings);
    EXPECT_EQ(env.reloads, GetParam().reloads);
}

// "PageShown" proves that appearing alone reloads nothing, so the 1 in the other cases comes from
// the change itself. Setting the engine it already has must not reload either. The hidden case
// changes four model settings and still expects 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelReload,
    testing::Values(ReloadCase{"PageShown", true, [](ASRSettings &) {}, 0},
                    ReloadCase{"EngineChanged", true,
                               [](ASRSettings &s) { s.setProvider(ASRProviderType::whisperLocal); }, 1},
                    ReloadCase{"SameEngineAgain", true, [](ASRSettings &s) { s.setProvider(s.provider()); }, 0},
                    ReloadCase{"CorrectionModelChangedElsewhere", true,
                               [](ASRSettings &s) { s.setCorrectionModelId(QStringLiteral("qwen2.5-0.5b-q4")); }, 1},
                    ReloadCase{"AnythingWhileHidden", false,
                               [](ASRSettings &s) {
                                   s.setProvider(ASRProviderType::whisperLocal);
                                   s.setLocalWhisperModel(QStringLiteral("base"));
                                   s.setCorrectionBackend(CorrectionBackend::llamaCpp);
                                   s.setCorrectionModelId(QStringLiteral("qwen2.5-0.5b-q4"));
                               },
                               0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsViewTest, LeavingThePageStopsTheReload)
{
    view.appear();
    // The reload has to end with the page. The engine is changed after disappear(), and a link to
    // the settings left in place would raise the count to 1.
    view.disappear();
    settings.setProvider(ASRProviderType::paraformer);
    EXPECT_EQ(reloads, 0);
}

// ---- Translator, permissions actions ----

TEST_F(SettingsViewTest, TheTranslatorReadsTheNewHotkey)
{
    view.setTranslatorHotkey(QStringLiteral("double_shift"));
    // The callback reads the key from the settings at the moment it runs. The new key in the event
    // thus proves that it was stored before the translator was told; the other order would log the
    // old one.
    EXPECT_EQ(events, QStringList{QStringLiteral("hotkey double_shift")});
    EXPECT_EQ(defaults.string(QStringLiteral("translator_hotkey")), QStringLiteral("double_shift"));
}

TEST_F(SettingsViewTest, TheLogLinePrecedesTheRequest)
{
    view.requestPermissions();
    // Both callbacks append to the same list, so comparing the whole list checks their order as
    // well as their number.
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("log permissions: manual request called"), QStringLiteral("request")}));
}

TEST_F(SettingsViewTest, TheAccessibilityPanelIsAskedForInThePageLocale)
{
    settings.setInterfaceLanguage(AppInterfaceLanguage::japanese);
    view.openAccessibilityPermissionFlow();

    // With followSystem the locale comes from the preferred languages, so the provider is replaced
    // to make the result independent of the machine: "de-DE" gives "de".
    setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("de-DE")}; });
    settings.setInterfaceLanguage(AppInterfaceLanguage::followSystem);
    view.openAccessibilityPermissionFlow();
    // The provider is not part of the fixture and would outlast this test, so it is cleared before
    // the checks.
    setPreferredLanguagesProvider({});

    EXPECT_EQ(privacy.opened,
              (QStringList{QStringLiteral("Privacy_Accessibility ja"), QStringLiteral("Privacy_Accessibility de")}));
}

TEST_F(SettingsViewTest, MissingSoundSettingsShowTheHint)
{
    privacy.opens = false;
    view.openMicrophoneSettings();
    EXPECT_TRUE(view.soundSettingsMissing());
    // The double records the panel and the locale with a space between them. The locale follows
    // the machine here, so just the first word is compared.
    EXPECT_EQ(privacy.opened.value(0).section(QLatin1Char(' '), 0, 0), QStringLiteral("Privacy_Microphone"));
    // The hint must not stick: a later attempt that succeeds takes it away again.
    privacy.opens = true;
    view.openMicrophoneSettings();
    EXPECT_FALSE(view.soundSettingsMissing());
}

// ---- Options ----

TEST_F(SettingsViewTest, TheSystemRecognizerIsOfferedOnlyWhenItCanRun)
{
    // Checks on the way that the system recogniser is the first option. An option without an
    // "enabled" entry counts as enabled, which is why the default is true.
    const auto appleEnabled = [&] {
        const QVariantMap apple = view.engineOptions(QStringLiteral("en")).value(0).toMap();
        EXPECT_EQ(apple.value(QStringLiteral("value")).toString(), QStringLiteral("Apple Speech"));
        return apple.value(QStringLiteral("enabled"), true).toBool();
    };
    EXPECT_FALSE(appleEnabled());
    // The callback reads this flag when it is called, so the same view has to give the new answer
    // without being made again.
    systemRecognizer = true;
    EXPECT_TRUE(appleEnabled());
}

TEST_F(SettingsViewTest, DevicesFollowTheSoundSystem)
{
    // The spy is made before the change, as the news arrives later through the event loop and must
    // not be missed.
    QSignalSpy changed(&view, &SettingsView::inputDevicesChanged);
    audio.devices = {AudioSourceInfo{7, QStringLiteral("usb-mic"), QStringLiteral("USB Microphone"), 1, 48000, false}};
    audio.changeDevices();  // reaches the device list on the next turn of the event loop
    ASSERT_TRUE(changed.wait(5000));
    // The value is the source's name, by which it can be chosen, and the text is its readable
    // description.
    EXPECT_EQ(view.inputDevices(), (QVariantList{QVariantMap{{"value", QStringLiteral("usb-mic")},
                                                             {"text", QStringLiteral("USB Microphone")}}}));
}

// ---- Dictionary counts ----

struct CountCase {
    const char *text;
    int count;
};

// Escapes everything that would be invisible or break the line, apart from spaces: "a\r\nb" is
// shown as "a%0D%0Ab".
void PrintTo(const CountCase &c, std::ostream *out)
{
    *out << '"' << QByteArray(c.text).toPercentEncoding(" ").toStdString() << '"';
}

class DictionaryCount : public testing::TestWithParam<CountCase> {};

TEST_P(DictionaryCount, CountsTheNonBlankLines)
{
    SettingsEnv env;
    SettingsView view(env.services());
    env.settings.setCustomDictionary(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(view.dictionaryEntryCount(), GetParam().count);
}

// The second text has four lines, of which the empty one and the one of spaces are skipped,
// leaving 2. Tabs count as blank, Windows line ends add nothing, and a repeated name counts each
// time.
INSTANTIATE_TEST_SUITE_P(Cases, DictionaryCount,
                         testing::Values(CountCase{"", 0}, CountCase{"apple\n\n  \nbanana  ", 2},
                                         CountCase{" \n\t\n  \t ", 0}, CountCase{"a\r\nb\r\n", 2},
                                         CountCase{"Anna\nAnna", 2}));

TEST_F(SettingsViewTest, TheTwoCountsUseTheirOwnUnits)
{
    // English puts a space between number and unit, and Chinese does not. The units are fetched
    // from the localisation, so the test holds when their wording changes.
    EXPECT_EQ(view.countText(1, QStringLiteral("people"), QStringLiteral("en")),
              QStringLiteral("1 ") + localizedUnit(CountUnit::people, AppSupportedLocale::en));
    EXPECT_EQ(view.countText(3, QStringLiteral("entries"), QStringLiteral("zh-Hans")),
              QStringLiteral("3") + localizedUnit(CountUnit::entries, AppSupportedLocale::zhHans));
}

// ---- About ----

struct VersionCase {
    // Without a value a dash stands in the version's place, and the build is still shown after it.
    std::optional<QString> version;
    QString build;
    // The expected text, which also names the case in the test output.
    QString text;
};

void PrintTo(const VersionCase &c, std::ostream *out) { *out << c.text.toStdString(); }

class VersionText : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, JoinsVersionAndBuild)
{
    EXPECT_EQ(appVersionText(GetParam().version, GetParam().build), GetParam().text);
}

// The build is added in brackets unless it is empty or "1". "0" is not treated as missing, so it
// stays visible as "2.3.0 (0)".
INSTANTIATE_TEST_SUITE_P(Cases, VersionText,
                         testing::Values(VersionCase{QStringLiteral("2.3.0"), QStringLiteral("57"), "2.3.0 (57)"},
                                         VersionCase{QStringLiteral("2.3.0"), QStringLiteral("1"), "2.3.0"},
                                         VersionCase{QStringLiteral("2.3.0"), QString(), "2.3.0"},
                                         VersionCase{std::nullopt, QStringLiteral("57"), "— (57)"},
                                         VersionCase{QStringLiteral("2.3.0"), QStringLiteral("0"), "2.3.0 (0)"}));

TEST_F(SettingsViewTest, TheAboutCardNamesTheApp)
{
    // Both parts come from services() in the test environment, "2.3.0" and "57".
    EXPECT_EQ(view.versionText(), QStringLiteral("2.3.0 (57)"));
    EXPECT_EQ(view.bundleIdentifier(), QStringLiteral("com.dev.ParlendoAi"));
}

// ---- Sync folder ----

TEST_F(SettingsViewTest, OnlyAnExistingLocalFolderBecomesTheSyncFolder)
{
    QTemporaryDir folder;
    QSignalSpy changed(&view, &SettingsView::syncFolderChanged);
    EXPECT_FALSE(view.setSyncFolder(QUrl(QStringLiteral("https://example.org/share"))));
    // filePath() only puts the path together and creates nothing, so this is a local folder that
    // does not exist.
    EXPECT_FALSE(view.setSyncFolder(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing")))));
    EXPECT_EQ(view.syncFolder(), QString());
    EXPECT_TRUE(view.setSyncFolder(QUrl::fromLocalFile(folder.path())));
    EXPECT_EQ(view.syncFolder(), folder.path());
    // The two refusals must leave the folder unset and raise no signal; the one change counted
    // belongs to the accepted folder.
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace parlendo
