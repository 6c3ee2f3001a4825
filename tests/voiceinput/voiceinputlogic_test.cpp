// The voice-input and debug-log pages' logic without a window: the merge of final texts, the
// character count, the level meter, the ruler, the state table, the page model's actions and the
// debug log's rows.
#include "app/symbolicons.h"
#include "core/fake/fakescheduler.h"
#include "core/graphemes.h"
#include "core/log.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"
#include "settings/localizer.h"
#include "settings/recognitionlanguage.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"
#include "core/scheduler.h"
#include "voiceinput//composermerge.h"
#include "voiceinput/debuglogpagemodel.h"
#include "voiceinput/fake/fakevoiceinputsession.h"
#include "voiceinput/pageservices.h"
#include "voiceinput/pagewidgets.h"
#include "voiceinput/pulsebarsdriver.h"
#include "voiceinput/voiceinputpagemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// ---- Merging final texts ----

TEST(ComposerMerge, FinalTextsJoinByTheLastCharacter)
{
    // Both strings show as "Café". The first spells the last letter as e plus a combining accent
    // (5 UTF-16 units), the second as one code point (4 units). QString's == compares units, so
    // the two are unequal unless the code under test normalises them.
    const QString nfd = QStringLiteral(u"Cafe\u0301");
    const QString nfc = QStringLiteral(u"Caf\u00e9");
    struct Case {
        const char *name;
        ComposerTexts before;
        QString final;
        ComposerTexts after;
    };
    // Columns: composer text and last merged final text before, the incoming final text, then both
    // afterwards. The incoming text is trimmed first. A space goes in after "Hello", the
    // full-width colon and the ideographic comma, but not after a full stop, a line break or
    // U+2028. Blank input or a repeat of the last merged text changes nothing. Text that the
    // composer already ends with is not added again, yet it still becomes the last merged one, as
    // "say hello" plus "hello" shows.
    const Case cases[] = {
        {"empty composer", {"", ""}, "  hello \n", {"hello", "hello"}},
        {"ideographic full stop", {u"你好。"_s, ""}, u"世界"_s, {u"你好。世界"_s, u"世界"_s}},
        {"Latin letter", {"Hello", ""}, "World", {"Hello World", "World"}},
        {"ASCII full stop", {"Hello.", ""}, "World", {"Hello.World", "World"}},
        {"full-width colon", {u"注意："_s, ""}, u"小心"_s, {u"注意： 小心"_s, u"小心"_s}},
        {"ideographic comma", {u"一、"_s, ""}, u"二"_s, {u"一、 二"_s, u"二"_s}},
        {"line break", {"first\n", ""}, "second", {"first\nsecond", "second"}},
        {"line separator", {u"first\u2028"_s, ""}, "second", {u"first\u2028second"_s, "second"}},
        {"whitespace only", {"kept", "last"}, " \n\t ", {"kept", "last"}},
        {"suffix already there", {"say hello", ""}, "hello", {"say hello", "hello"}},
        {"equal to the last merged (after Clear)", {"", "hello"}, " hello ", {"", "hello"}},
        {"emoji with skin tone", {u"ok 👍🏽"_s, ""}, "yes", {u"ok 👍🏽 yes"_s, "yes"}},
        {"composed and decomposed: last merged", {"x", nfc}, nfd, {"x", nfc}},
        {"composed and decomposed: suffix", {QStringLiteral("Le ") + nfc, ""}, nfd, {QStringLiteral("Le ") + nfc, nfd}},
    };
    // The merge takes the old pair and returns the new one, so no row depends on another. The
    // trace puts the row's name into a failure message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeFinalText(c.before, c.final), c.after);
    }
}

TEST(ComposerMerge, CharactersAreCountedAsUserPerceived)
{
    // None of these can be counted by size(): the flag is two regional indicators and the thumb is
    // an emoji plus a skin-tone modifier, 4 UTF-16 units each, and both must count as 1.
    EXPECT_EQ(graphemeCount(u"你好"_s), 2);
    EXPECT_EQ(graphemeCount(u"🇯🇵"_s), 1);
    EXPECT_EQ(graphemeCount(u"👍🏽"_s), 1);
}

// ---- Widgets ----

TEST(PageWidgets, BarHeightsFollowTheLevelWithinTheirRange)
{
    // Height depends on the bar's index and on time as well as on the level, so the limits are
    // checked over seven bars and four moments, not at one point of the wave.
    for (int index = 0; index < 7; ++index) {
        for (double t : {0.0, 0.3, 1.1, 7.77}) {
            // Even at level 0 an active bar keeps moving, between 4.3 and 6.4, which is 4 + 16 ·
            // 0.15. The 1e-9 leaves room for rounding when a sample falls on a limit.
            const double quiet = barHeight(index, t, true, 0);
            EXPECT_GE(quiet, 4.3 - 1e-9);
            EXPECT_LE(quiet, 6.4 + 1e-9);
            // A level of 5 is far beyond the cap, so the height stays at or below 23.2, which is 4
            // + 16 · 1.2. No lower limit is checked at this level.
            EXPECT_LE(barHeight(index, t, true, 5), 23.2 + 1e-9);
            // An inactive bar ignores level and time and rests at exactly 4, hence the comparison
            // without a tolerance.
            EXPECT_EQ(barHeight(index, t, false, 0.5f), 4);
        }
    }
    // The crest of the wave at the cap: sin(0.65·0 + 5.2·t) = 1.
    EXPECT_NEAR(barHeight(0, M_PI / 2 / 5.2, true, 0.3f), 23.2, 1e-9);
    // A NaN level counts as silence: at the crest it gives 4 + 16 · 0.15 = 6.4, the quiet maximum,
    // instead of a NaN height reaching the page.
    EXPECT_NEAR(barHeight(0, M_PI / 2 / 5.2, true, std::nanf("")), 4 + 16 * 0.15, 1e-9);
    // The wave's time runs from midnight UTC on 1 January 2001, so one second past it must give
    // 1.0.
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), Qt::UTC)), 1.0);
}

TEST(PageWidgets, PulseBarsTickOnlyWhileActive)
{
    PulseBarsDriver bars;
    // A clock stopped at the reference date makes the wave's time 0, so the heights below can be
    // compared with barHeight(0, 0, ...) exactly.
    bars.setClock([] { return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC); });
    bars.setBarCount(0);
    EXPECT_TRUE(bars.heights().isEmpty());
    // Bars added while inactive start at the rest height of 4, and adding them does not start the
    // ticking.
    bars.setBarCount(3);
    EXPECT_EQ(bars.heights(), (QVariantList{4.0, 4.0, 4.0}));
    EXPECT_FALSE(bars.isTicking());

    bars.setActive(true);
    EXPECT_TRUE(bars.isTicking());
    // No event loop runs between this call and the check, so the new level has to show in
    // heights() without waiting for a tick.
    bars.setRms(1);
    EXPECT_EQ(bars.heights().constFirst().toDouble(), barHeight(0, 0, true, 1));
    QSignalSpy ticked(&bars, &PulseBarsDriver::heightsChanged);
    // With the clock moving again, a tick has new heights to report. wait() runs the event loop
    // for up to a second and succeeds only on a signal emitted during that time, so earlier
    // changes cannot satisfy it.
    bars.setClock([] { return QDateTime::currentDateTimeUtc(); });
    EXPECT_TRUE(ticked.wait(1000));

    // The level is still 1 here; going inactive alone must bring the bars back to rest.
    bars.setActive(false);
    EXPECT_FALSE(bars.isTicking());
    EXPECT_EQ(bars.heights(), (QVariantList{4.0, 4.0, 4.0}));
}

TEST(PageWidgets, TickRulerDrawsTicksOnlyOnAWideEnoughRuler)
{
    // The expected values fit ticks from 18 in steps of 12 that lie strictly left of width − 18.
    // At 36 the first tick fails (18 < 18), at 37 it passes (18 < 19), and at 80 the limit is 62,
    // so 54 is the last and 66 is left out.
    EXPECT_TRUE(tickRulerPositions(0).isEmpty());
    EXPECT_TRUE(tickRulerPositions(36).isEmpty());
    EXPECT_EQ(tickRulerPositions(37), QList<double>{18});
    EXPECT_EQ(tickRulerPositions(80), (QList<double>{18, 30, 42, 54}));
}

TEST(PageWidgets, SessionStatesTable)
{
    struct Case {
        const char *state;
        ThemeColor color;
        const char *statusKey;
        bool active;
    };
    // State names are matched exactly: "recording" in lower case falls back to the muted, inactive
    // look. A null key means the state has no status text of its own. Armed and Recording share a
    // text and differ in colour, while Committed has a colour of its own but is not active.
    const Case cases[] = {
        {"Recording", ThemeColor::green, "voice_input.listening", true},
        {"Armed", ThemeColor::warning, "voice_input.listening", true},
        {"Finalizing", ThemeColor::accentSoft, "voice_input.processing", true},
        {"Committed", ThemeColor::teal, nullptr, false},
        {"Idle", ThemeColor::muted, nullptr, false},
        {"Cancelled", ThemeColor::muted, nullptr, false},
        {"recording", ThemeColor::muted, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        const SessionStateLook look = sessionStateLook(QLatin1String(c.state));
        EXPECT_EQ(look.color, c.color);
        // Converted to QString because comparing two char pointers would compare addresses. A null
        // pointer becomes a null QString, so the rows without a key compare equal too.
        EXPECT_EQ(QString::fromLatin1(look.statusKey), QString::fromLatin1(c.statusKey));
        // The primary button stops in exactly the states that count as active; the same column
        // checks both functions so that they cannot drift apart.
        EXPECT_EQ(look.primaryStops, c.active);
        EXPECT_EQ(isSessionActive(QLatin1String(c.state)), c.active);
    }
}

// ---- The page model ----

class PageModelTest : public ::testing::Test {
protected:
    // Declaration order is construction order. The settings are built from the four members above
    // them, the page services from nearly everything before them, and the model comes last because
    // its initialiser uses the services. Destruction runs the other way, so the model goes first.
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    Localizer localizer{AppSupportedLocale::en};
    ThemeColors colors{settings};
    FakeScheduler scheduler;
    FakeClipboard clipboard;
    FakeVoiceInputSession session;
    // Records the id of each lookup, which lets a test tell a fresh lookup from a remembered
    // answer.
    QStringList whisperLookups;
    bool whisperPresent = false;
    // The lookup reads whisperPresent when it is called, so a test can flip the flag after the
    // services are built.
    PageServices pages{
        PageServices::Services{session, clipboard, scheduler, settings, localizer, colors, [this](const QString &id) {
                                   whisperLookups << id;
                                   return whisperPresent;
                               }}};
    // Held by pointer so that a test can destroy the page while its scheduled work is still
    // pending.
    std::unique_ptr<VoiceInputPageModel> model = makeModel();

    std::unique_ptr<VoiceInputPageModel> makeModel()
    {
        auto made = std::make_unique<VoiceInputPageModel>();
        made->setServices(&pages);
        return made;
    }
};

TEST_F(PageModelTest, StartFocusesTheComposerFirstAndStartsOnTheNextTurn)
{
    QSignalSpy cookie(model.get(), &VoiceInputPageModel::composerFocusCookieChanged);
    // While idle, the press raises the focus cookie at once but only queues the start, so the
    // composer can take the focus before the session begins.
    model->toggleSession();
    EXPECT_EQ(model->composerFocusCookie(), 1);
    EXPECT_TRUE(session.calls.isEmpty());
    scheduler.runDue();
    EXPECT_EQ(session.calls, QStringList{"manualStart"});

    // In an active state the same call stops. The stop goes straight through without runDue(), and
    // the cookie stays at 1 because stopping asks for no focus.
    model->setStateText(QStringLiteral("Armed"));
    model->toggleSession();
    EXPECT_EQ(session.calls, (QStringList{"manualStart", "manualStop"}));
    EXPECT_EQ(model->composerFocusCookie(), 1);
    EXPECT_EQ(cookie.count(), 1);
}

TEST_F(PageModelTest, CopyShowsItsConfirmationFor1400msFromTheFirstPress)
{
    // With an empty composer a copy neither writes to the clipboard nor shows the confirmation.
    model->copyComposedText();
    EXPECT_FALSE(model->copiedFeedback());
    EXPECT_EQ(clipboard.writeCount(), 0);

    model->setComposedText(QStringLiteral("hello"));
    model->copyComposedText();
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    EXPECT_TRUE(model->copiedFeedback());
    scheduler.advance(1000ms);
    // The second press writes again but does not prolong the confirmation: 1000 + 400 ms after the
    // first press it is gone. The further 1000 ms goes to 2400 ms, where 1400 ms from the second
    // press would also have ended.
    model->copyComposedText();
    scheduler.advance(400ms);
    EXPECT_FALSE(model->copiedFeedback());
    scheduler.advance(1000ms);
    EXPECT_FALSE(model->copiedFeedback());
    EXPECT_EQ(clipboard.writeCount(), 2);
}

TEST_F(PageModelTest, ACopyConfirmationOutlivingItsPageTouchesNothing)
{
    model->setComposedText(QStringLiteral("hello"));
    model->copyComposedText();
    // The page goes while the end of its confirmation is still queued in the scheduler, which
    // lives on in the fixture.
    model.reset();
    scheduler.advance(1400ms);  // would crash on a page that has gone
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
}

TEST_F(PageModelTest, ClearKeepsTheLastMergedText)
{
    model->setFinalText(QStringLiteral("hello"));
    model->clearComposer();
    EXPECT_EQ(model->composedText(), QString());
    // The leading space makes this differ from the previous value, so it is not an unchanged
    // property. It is dropped because, once trimmed, it equals the last merged text, which
    // clearing the composer left in place.
    model->setFinalText(QStringLiteral(" hello"));
    EXPECT_EQ(model->composedText(), QString());
    model->setFinalText(QStringLiteral("world"));
    EXPECT_EQ(model->composedText(), QStringLiteral("world"));
    EXPECT_EQ(model->lastMergedFinal(), QStringLiteral("world"));
}

TEST_F(PageModelTest, LevelsReachThePageOnlyWhileItIsShown)
{
    pages.voiceInputPageAppeared();
    session.deliverLevel(0.25f);
    EXPECT_FLOAT_EQ(model->audioRms(), 0.25f);
    // Leaving also resets the level to 0; otherwise the meter would keep the last 0.25 it
    // received.
    pages.voiceInputPageDisappeared();
    EXPECT_FLOAT_EQ(model->audioRms(), 0);
    session.deliverLevel(0.5f);
    EXPECT_FLOAT_EQ(model->audioRms(), 0);
    // One handler for appearing and one for disappearing: leaving puts a new handler in place of
    // the old one.
    EXPECT_EQ(session.handlerInstalls, 2);
}

TEST_F(PageModelTest, TheEngineChipLooksForTheWhisperModelAtEachRead)
{
    settings.setProvider(ASRProviderType::whisperLocal);
    settings.setLocalWhisperModel(QStringLiteral("tiny"));
    // Nothing tells the model that the file has appeared, so the tint has to ask again at each
    // read. Two reads give two "tiny" entries; a remembered answer would leave one entry and the
    // old colour.
    EXPECT_EQ(model->engineTint(), colors.notice());
    whisperPresent = true;
    EXPECT_EQ(model->engineTint(), colors.mint());
    EXPECT_EQ(whisperLookups, (QStringList{"tiny", "tiny"}));
    EXPECT_EQ(model->engineSymbol(), QStringLiteral("desktopcomputer"));

    settings.setProvider(ASRProviderType::senseVoice);
    EXPECT_EQ(model->engineTint(), QColor::fromRgbF(0.2f, 0.6f, 1.0f));
    settings.setLanguage(QStringLiteral("no-such-language"));
    // The expected fallback comes from find() itself, so the test holds whichever language is used
    // for an unknown id.
    const RecognitionLanguage fallback = RecognitionLanguage::find(QStringLiteral("no-such-language"));
    EXPECT_EQ(model->languageText(), fallback.flag + QLatin1Char(' ') + fallback.displayName);
}

TEST_F(PageModelTest, EverySymbolThePageShowsIsMapped)
{
    // Engine symbols are collected from the model for each provider. The button symbols are listed
    // by hand, so a new one on the page has to be added here as well.
    QStringList symbols;
    for (ASRProviderType provider : kAllASRProviderTypes) {
        settings.setProvider(provider);
        symbols << model->engineSymbol();
    }
    symbols << "stop.fill"
            << "mic.fill"
            << "checkmark"
            << "doc.on.doc";  // the page's state-dependent buttons
    for (const QString &symbol : symbols)
        EXPECT_TRUE(symbolIconFile(symbol).has_value()) << symbol.toStdString();
}

TEST_F(PageModelTest, TextsFollowTheLocaleAndTheHotkey)
{
    model->setComposedText(u"你好"_s);
    EXPECT_EQ(model->charCountText(), QStringLiteral("2 chars"));
    EXPECT_EQ(model->statusLabel(), holdKeyLabel(model->keyLabel(), AppSupportedLocale::en));
    QSignalSpy look(model.get(), &VoiceInputPageModel::lookChanged);
    // Two changes, one signal each. The key label depends on both, so it is compared with the new
    // key in the new language.
    settings.setHotkeyType(HotkeyType::leftOption);
    localizer.setLocale(AppSupportedLocale::ja);
    EXPECT_EQ(look.count(), 2);
    EXPECT_EQ(model->keyLabel(), localizedLabel(HotkeyType::leftOption, AppSupportedLocale::ja));
    // The second step names the hotkey twice, as a keycap and inside its sentence, and both must
    // follow the setting. The first step has no keycap.
    EXPECT_EQ(model->howSteps().at(1).toMap().value("keycap").toString(), model->keyLabel());
    EXPECT_TRUE(model->howSteps().at(1).toMap().value("text").toString().contains(model->keyLabel()));
    EXPECT_EQ(model->howSteps().at(0).toMap().value("keycap").toString(), QString());
    model->setStateText(QStringLiteral("Finalizing"));
    EXPECT_EQ(model->statusLabel(), localizedText(QStringLiteral("voice_input.processing"), AppSupportedLocale::ja));
    EXPECT_EQ(model->stateColor(), colors.accentSoft());
}

// QML makes the page and hands it the services afterwards: the count then speaks their language.
TEST_F(PageModelTest, TheCharacterCountSpeaksTheLanguageOfServicesGivenLater)
{
    // Set before the page exists, so no locale change will reach it; handing over the services is
    // the one event that can announce the new text.
    localizer.setLocale(AppSupportedLocale::de);
    VoiceInputPageModel page;
    QSignalSpy count(&page, &VoiceInputPageModel::charCountTextChanged);

    page.setServices(&pages);

    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(page.charCountText(),
              localizedText(QStringLiteral("voice_input.chars_fmt"), AppSupportedLocale::de).arg(0));
}

// ---- The debug log ----

TEST(DebugLogCount, EveryPlaceholderTakesTheCount)
{
    EXPECT_EQ(debugLogCountText(QStringLiteral("%d lines"), 0), QStringLiteral("0 lines"));
    EXPECT_EQ(debugLogCountText(QStringLiteral("%d of %d"), 12), QStringLiteral("12 of 12"));
    EXPECT_EQ(debugLogCountText(QStringLiteral("Lines"), 3), QStringLiteral("Lines"));
    // Just the two characters %d are replaced. %1 and %s stay as they are, and %% is not an
    // escape: in "%%d" the second % goes with the d, which leaves "%3".
    EXPECT_EQ(debugLogCountText(QStringLiteral("%1 %s %%d"), 3), QStringLiteral("%1 %s %3"));
}

TEST(DebugLogPage, RowsFollowTheLogRowByRowAndFollowTheNewestOnlyWhileTheCountGrows)
{
    SessionLog log;
    log.append(QStringLiteral("first"));
    DebugLogPageModel page;
    // Attached before the log is, so it also checks the rows that arrive with setLog(). In Fatal
    // mode a breach of the item-model contract aborts the run at the faulty step.
    QAbstractItemModelTester tester(&page, QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.setLog(&log);
    QSignalSpy follow(&page, &DebugLogPageModel::followNewest);
    QSignalSpy reset(&page, &QAbstractItemModel::modelReset);
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(follow.count(), 0) << "the first appearance does not scroll";

    log.append(QStringLiteral("  second  "));
    EXPECT_EQ(page.lines(), (QStringList{"first", "  second  "}));
    EXPECT_EQ(follow.count(), 1);

    // Two lines are already in, so counting from 2 fills the log exactly to its capacity without
    // pushing a line out.
    for (int i = 2; i < SessionLog::kCapacity; ++i)
        log.append(QString::number(i));
    EXPECT_EQ(page.count(), SessionLog::kCapacity);
    follow.clear();
    QSignalSpy removed(&page, &QAbstractItemModel::rowsRemoved);
    // One line more than fits: "first" drops out, "  second  " becomes the oldest with its blanks
    // kept, and the count stays the same. The change must arrive as a row removal, not a model
    // reset, which would make a view lose its place.
    log.append(QStringLiteral("newest"));
    EXPECT_EQ(page.count(), SessionLog::kCapacity);
    EXPECT_EQ(page.lines().constLast(), QStringLiteral("newest"));
    EXPECT_EQ(page.lines().constFirst(), QStringLiteral("  second  "));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(follow.count(), 0) << "a full log keeps the view where it is";
    EXPECT_EQ(reset.count(), 0);

    log.clear();
    EXPECT_EQ(page.count(), 0);
    EXPECT_EQ(follow.count(), 0);
}

TEST(DebugLogPage, CopyJoinsTheLinesAndClearEmptiesOnlyTheClipboard)
{
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    Localizer localizer;
    ThemeColors colors{settings};
    FakeScheduler scheduler;
    FakeClipboard clipboard;
    FakeVoiceInputSession session;
    // The Whisper lookup is left empty, as copying and clearing have no use for it.
    PageServices pages{PageServices::Services{session, clipboard, scheduler, settings, localizer, colors, {}}};
    SessionLog log;
    DebugLogPageModel page;
    page.setServices(&pages);
    page.setLog(&log);

    // The clipboard starts out filled, so copying an empty log can be seen to replace its text
    // with an empty one.
    clipboard.takeOverText(QStringLiteral("before"));
    page.copyAllLogs();
    EXPECT_EQ(clipboard.text(), QString());
    for (const char *line : {"a", "b", "c"})
        log.append(QLatin1String(line));
    // Lines are joined by line breaks with none after the last.
    page.copyAllLogs();
    EXPECT_EQ(clipboard.text(), QStringLiteral("a\nb\nc"));
    page.clearPasteboard();
    EXPECT_EQ(clipboard.text(), QString());
    EXPECT_EQ(log.lines(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(page.count(), 3);
}

}  // namespace
}  // namespace parlendo
