// The models page on a real X server (Xvfb), compared with reference images: each engine chosen,
// the Whisper table with its warning and a running download, the correction section under each
// back end, and the page in each standard look; and the disabled punctuation switch's tooltip.
#include "app/qmlservices.h"
#include "modelmanagertestenv.h"
#include "models/modelmanagerrules.h"
#include "quickitems.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settings/localization.h"
#include "settings/localizer.h"
#include "settledshot.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace parlendo::test {
namespace {

const QString S(const char *text) { return QString::fromUtf8(text); }

// Each test prepares settings, files and download groups in rig, calls load() to build the QML
// page from them, then inspects items by name and takes pictures. A test that loads more than once
// calls closePage() before each load.
class ModelsPageOnX11 : public ModelManagerTest {
protected:
    // The page and the QML engine use objects that belong to rig, so they have to go before the
    // base class tears down.
    void TearDown() override
    {
        closePage();
        ModelManagerTest::TearDown();
    }
    // The order matters. The item goes first, while its window and engine still exist, and the
    // page model goes last because the item's bindings read it. With nothing loaded this does
    // nothing, so loops can call it before their first load.
    void closePage()
    {
        delete m_item;
        m_item = nullptr;
        m_window.reset();
        m_engine.reset();
        m_page.reset();
    }

    // Loads the page for the settings as they are; an empty text when it loaded.
    QString load(bool mlxRuntime = false, AppSupportedLocale locale = AppSupportedLocale::en, QSize size = {960, 820})
    {
        // Replaces the previous localizer, to which an engine from an earlier load would still
        // hold a pointer. That is why closePage() has to come first.
        m_localizer = std::make_unique<Localizer>(locale);
        m_engine = std::make_unique<QQmlEngine>();
        // The services have to be in place before the component is created, because its bindings
        // read them at once.
        provideToQml(*m_engine, {&rig->settings, m_localizer.get(), &rig->colors});
        // The first argument is false throughout, so these pages are shown as on a system without
        // a speech recognizer for the Apple engine.
        m_page = rig->makePage(false, mlxRuntime);
        QQmlComponent component(m_engine.get(), QUrl(S("qrc:/ParlendoAi/Models/ModelsPage.qml")));
        // A qrc: file loads synchronously, so a component that is not ready here has failed and is
        // not merely still loading. The error is returned as text so that a caller's comparison
        // with "" prints it.
        if (!component.isReady())
            return component.errorString();
        // Passes the page model in as an initial property, so that bindings on "models" find it on
        // their first evaluation. Setting it after creation would be too late for them.
        m_item = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{S("models"), QVariant::fromValue<QObject *>(m_page.get())}}));
        if (!m_item)
            return component.errorString();
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(QColor(S("#f5f5f7")));
        m_window->resize(size);
        // This sets the visual parent only. The window does not come to own the item, and nothing
        // resizes it with the window, hence the explicit size on the next line.
        m_item->setParentItem(m_window->contentItem());
        m_item->setSize(m_window->size());
        m_window->show();
        // A window that has not been exposed may not have drawn anything yet, so the pictures
        // depend on this wait.
        return QTest::qWaitForWindowExposed(m_window.get()) ? QString() : S("window not exposed");
    }
    // By object name, through the visual tree (a Repeater's rows are not QObject children).
    QQuickItem *item(const char *name) const { return find(m_item, S(name)); }
    // Searches depth first and returns the first match, the starting item included. Hidden items
    // are found too, so callers test isVisible() themselves.
    static QQuickItem *find(QQuickItem *at, const QString &name)
    {
        if (at->objectName() == name)
            return at;
        for (QQuickItem *child : at->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // Scrolls so that the named item is at the top.
    void scrollTo(const char *name)
    {
        QQuickItem *target = item(name);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(target);
        QQuickItem *scroller = item("modelsScroller");
        // Positions are taken relative to the scrolled content, so the result does not depend on
        // how far the page is scrolled already. An item at y 500 gives contentY 488, leaving a
        // margin of 12; one at y 5 gives 0, not -7.
        const QPointF at = target->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF());
        scroller->setProperty("contentY", std::max(0.0, at.y() - 12));
    }
    void shoot(const QString &name)
    {
        // load() gives every window the same light colour, so the background is matched to the
        // chosen appearance just before the picture is taken.
        m_window->setColor(test::windowBackground(rig->settings.appearance()));
        test::expectMatchesReference(test::settledShot(*m_window), name);
    }

    // Members are destroyed in reverse order, so the localizer outlives the engine that was given
    // a pointer to it.
    std::unique_ptr<Localizer> m_localizer;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ModelManagerPage> m_page;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned by this fixture although it is a plain pointer: closePage() deletes it.
    QQuickItem *m_item = nullptr;
};

// Only SenseVoice has its files here, so the pictures show one engine that is ready among others
// that are not. The group states are set before each load, because the page has to show them from
// its first frame.
TEST_F(ModelsPageOnX11, EachEngineChosen)
{
    touch(S("sensevoice/model.int8.onnx"));
    touch(S("sensevoice/tokens.txt"));
    for (ASRProviderType provider :
         {ASRProviderType::qwen3ASR, ASRProviderType::senseVoice, ASRProviderType::paraformer,
          ASRProviderType::whisperLocal, ASRProviderType::apple}) {
        SCOPED_TRACE(rawValue(provider).toStdString());
        rig->settings.setProvider(provider);
        // Qwen3-ASR before its first progress shows the spinner; Paraformer its last failure.
        if (provider == ASRProviderType::qwen3ASR)
            rig->downloads.qwen3ASR().setStatus(rig->downloads.qwen3ASR().begin(), S("正在下载模型文件..."));
        if (provider == ASRProviderType::paraformer)
            rig->downloads.paraformer().finish(rig->downloads.paraformer().begin(), S("onboarding.model.error.server"));
        closePage();
        ASSERT_EQ(load().toStdString(), "");
        QQuickItem *cards = item("engineCards");
        ASSERT_TRUE(cards);
        // Three equal columns, and the cards of one row equally tall.
        const auto card = [&](const char *id) {
            // When a card is missing, the failure is recorded and the container is returned
            // instead, so the measurements below do not dereference null.
            QQuickItem *found = item(qPrintable(S("engineCard_") + S(id)));
            EXPECT_TRUE(found) << id;
            return found ? found : cards;
        };
        EXPECT_NEAR(card("qwen3ASR")->width(), card("paraformer")->width(), 1.0);
        // Five cards in three columns make a row of three and a row of two. Heights are compared
        // within a row only, widths across both rows.
        EXPECT_NEAR(card("qwen3ASR")->height(), card("senseVoice")->height(), 0.5);
        EXPECT_NEAR(card("whisperLocal")->height(), card("apple")->height(), 0.5);
        EXPECT_NEAR(card("whisperLocal")->width(), card("qwen3ASR")->width(), 1.0);
        shoot(S("engine-") + engineId(provider));
        // Ends the made-up Qwen3-ASR run, so that the next round does not show it as running.
        rig->downloads.qwen3ASR().retire();
    }
}

// A failed download is told in the interface language, and only while the model is still missing.
TEST_F(ModelsPageOnX11, AFailedDownloadIsToldInTheInterfaceLanguageWhileTheModelIsMissing)
{
    rig->settings.setProvider(ASRProviderType::paraformer);
    const QString key = S("onboarding.model.error.network");
    // The run ends with a key and not a text. The same stored failure can therefore be shown in
    // both languages by the two loads below.
    rig->downloads.paraformer().finish(rig->downloads.paraformer().begin(), key);
    for (const AppSupportedLocale locale : {AppSupportedLocale::en, AppSupportedLocale::zhHans}) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        closePage();
        ASSERT_EQ(load(false, locale).toStdString(), "");
        QQuickItem *failure = item("paraformerFailure");
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->property("text").toString(), localizedText(key, locale));
    }
    touch(S("paraformer/model.int8.onnx"));
    touch(S("paraformer/tokens.txt"));
    // The files were created behind the page's back, and this makes the open page look for them
    // again. The group still holds its failure, so the text has to vanish because the model is now
    // present.
    rig->downloads.bumpPresence();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !item("paraformerFailure")->isVisible(); }, 5000));
}

TEST_F(ModelsPageOnX11, WhisperTableWithItsWarningAndARunningDownload)
{
    rig->settings.setProvider(ASRProviderType::whisperLocal);
    rig->settings.setLanguage(S("en-US"));
    // The warning comes from this model being chosen while the language is English. The run below
    // is begun for the same id, so its progress belongs to the chosen row, while ggml-tiny.bin
    // gives a row that is present but not chosen.
    rig->settings.setLocalWhisperModel(S("belle-zh-q5_0"));
    touch(S("models/ggml-tiny.bin"));
    ModelDownloadGroup &group = rig->downloads.whisper();
    group.setProgress(group.begin(S("belle-zh-q5_0")), 0.427);
    ASSERT_EQ(load().toStdString(), "");
    EXPECT_TRUE(item("whisperWarning")->isVisible());
    EXPECT_TRUE(item("whisperProgress")->isVisible());
    scrollTo("whisperSection");
    shoot(S("whisper-table"));
    group.retire();
}

// One model is stored in each format, under different ids, so the two tables must mark different
// rows as present. Japanese with the chosen qwen2.5-1.5b-q4 also brings up the language warning.
TEST_F(ModelsPageOnX11, CorrectionSectionUnderEachBackEnd)
{
    rig->settings.setLanguage(S("ja-JP"));
    rig->settings.setCorrectionModelId(S("qwen2.5-1.5b-q4"));
    touch(S("correction-models/llama-3.2-1b-q4.gguf"));
    touch(S("correction-models/mlx-qwen2.5-0.5b-q4/config.json"));
    const struct {
        CorrectionBackend backend;
        bool mlxRuntime;
        const char *name;
    } cases[] = {
        {CorrectionBackend::disabled, false, "correction-disabled"},
        {CorrectionBackend::llamaCpp, false, "correction-llamacpp"},
        {CorrectionBackend::appleMlx, true, "correction-applemlx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rig->settings.setCorrectionBackend(c.backend);
        ModelDownloadGroup &group = rig->downloads.correction();
        // Only the llama.cpp round has a running download. It is retired at the end of the round,
        // so the MLX picture that follows is free of it.
        if (c.backend == CorrectionBackend::llamaCpp)
            group.setProgress(group.begin(S("qwen2.5-1.5b-q4")), 0.63);
        closePage();
        ASSERT_EQ(load(c.mlxRuntime).toStdString(), "");
        EXPECT_EQ(item("correctionTable")->isVisible(), c.backend != CorrectionBackend::disabled);
        QQuickItem *a = item("backendCard_disabled");
        QQuickItem *b = item("backendCard_appleMlx");
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(a->width(), b->width(), 1.0);
        EXPECT_NEAR(a->height(), b->height(), 0.5);
        scrollTo("correctionSection");
        shoot(S(c.name));
        group.retire();
    }
}

TEST_F(ModelsPageOnX11, InChinese)
{
    // The language in the settings and the localizer's locale are separate inputs, and load() does
    // not derive one from the other. Both have to be set to Chinese.
    rig->settings.setInterfaceLanguage(AppInterfaceLanguage::simplifiedChinese);
    rig->settings.setProvider(ASRProviderType::senseVoice);
    rig->settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    ASSERT_EQ(load(false, AppSupportedLocale::zhHans).toStdString(), "");
    shoot(S("models-zh-Hans"));
    scrollTo("correctionSection");
    shoot(S("correction-zh-Hans"));
}

// The page's size in the main window at its minimum size (720×480) and at its default size
// (900×620), beside the sidebar and under the header.
constexpr QSize kPageAtMinimum{499, 442};
// Both sizes follow from the same margins: 720 - 499 and 900 - 679 are both 221 across, and 480 -
// 442 and 620 - 582 are both 38 down. If the sidebar or header changes size, both constants have
// to change.
constexpr QSize kPageAtDefault{679, 582};

// In the languages with the longest texts, down to the window's smallest size, each engine card
// keeps its marks, name, description and tags inside it, and nothing of the page leaves it sideways.
TEST_F(ModelsPageOnX11, EngineCardsHoldTheirContentInLongLanguagesAndNarrowWindows)
{
    rig->settings.setProvider(ASRProviderType::senseVoice);  // chosen and recommended: both marks
    const struct {
        AppInterfaceLanguage language;
        AppSupportedLocale locale;
        QSize size;
        const char *name;
    } cases[] = {
        {AppInterfaceLanguage::german, AppSupportedLocale::de, kPageAtMinimum, "de-minimum"},
        {AppInterfaceLanguage::french, AppSupportedLocale::fr, kPageAtMinimum, "fr-minimum"},
        {AppInterfaceLanguage::german, AppSupportedLocale::de, kPageAtDefault, "de-default"},
        {AppInterfaceLanguage::french, AppSupportedLocale::fr, kPageAtDefault, "fr-default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rig->settings.setInterfaceLanguage(c.language);
        closePage();
        ASSERT_EQ(load(false, c.locale, c.size).toStdString(), "");
        for (const char *engine : {"qwen3ASR", "senseVoice", "paraformer", "whisperLocal", "apple"}) {
            SCOPED_TRACE(engine);
            QQuickItem *card = item(qPrintable(S("engineCard_") + S(engine)));
            ASSERT_TRUE(card);
            // The items that stick out are joined into one string, so a failure lists them instead
            // of giving only a count.
            EXPECT_EQ(itemsOutside(card, find(card, S("engineCardContent"))).join(u'\n').toStdString(), "");
        }
        QQuickItem *column = item("modelsScroller")->property("contentItem").value<QQuickItem *>();
        // Checked sideways only, because the column is meant to be taller than the page and to
        // scroll.
        EXPECT_EQ(itemsOutside(m_item, column, Reach::sideways).join(u'\n').toStdString(), "");
        shoot(S("models-fit-") + S(c.name));
    }
}

// At the smallest window, in the languages with the longest texts, no engine card cuts its name or
// description, nor a table row its model's description: they wrap and read whole.
TEST_F(ModelsPageOnX11, DescriptionsReadWholeAtTheSmallestWindow)
{
    rig->settings.setProvider(ASRProviderType::whisperLocal);  // its table shows
    rig->settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    // Every text of the engine cards; in the tables, the description cells.
    const std::function<void(QQuickItem *, bool, QStringList &)> collectCut = [&](QQuickItem *at, bool everyText,
                                                                                  QStringList &cut) {
        // Hidden items are skipped along with everything below them, as their texts are not shown
        // to anyone.
        if (!at->isVisible())
            return;
        const bool counted = everyText || at->objectName() == QLatin1String("modelDescription");
        // Items without a "truncated" property give an invalid value, which reads as false, so
        // only real text items can be collected.
        if (counted && at->property("truncated").toBool())
            cut << at->property("text").toString();
        for (QQuickItem *child : at->childItems())
            collectCut(child, everyText, cut);
    };
    const struct {
        AppInterfaceLanguage language;
        AppSupportedLocale locale;
    } cases[] = {{AppInterfaceLanguage::german, AppSupportedLocale::de},
                 {AppInterfaceLanguage::french, AppSupportedLocale::fr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.locale).toStdString());
        rig->settings.setInterfaceLanguage(c.language);
        closePage();
        ASSERT_EQ(load(false, c.locale, kPageAtMinimum).toStdString(), "");
        for (const char *part : {"engineCards", "whisperSection", "correctionSection"}) {
            SCOPED_TRACE(part);
            QQuickItem *root = item(part);
            ASSERT_TRUE(root);
            QStringList cut;
            // In the tables only the description cells count; other cells there may be shortened
            // without failing the test.
            collectCut(root, QLatin1String(part) == QLatin1String("engineCards"), cut);
            EXPECT_EQ(cut.join(u'\n').toStdString(), "");
        }
    }
}

// Each look sets language, appearance, locale and size together. The appearance has to be in the
// settings before shoot(), which takes the window background from it.
TEST_F(ModelsPageOnX11, InEachStandardLook)
{
    for (const test::Look &look : test::standardLooks()) {
        SCOPED_TRACE(look.name.toStdString());
        rig->settings.setInterfaceLanguage(look.language);
        rig->settings.setAppearance(look.appearance);
        closePage();
        ASSERT_EQ(load(false, look.locale, look.size).toStdString(), "");
        shoot(S("models-") + look.name);
    }
}

TEST_F(ModelsPageOnX11, TheDisabledPunctuationSwitchShowsItsTooltipWhenHovered)
{
    ASSERT_EQ(load().toStdString(), "");
    QQuickItem *toggle = item("punctuationSwitch");
    // A disabled item gets no hover events in Qt Quick, so the pointer is moved over the enclosing
    // wrapper instead.
    QQuickItem *wrapper = item("punctuationSwitchWrapper");
    ASSERT_TRUE(toggle && wrapper);
    EXPECT_FALSE(toggle->isEnabled());
    scrollTo("punctuationSection");
    QTest::qWait(100);
    // Taken after the scroll and the short wait, because scrolling moves the wrapper within the
    // window. Scene coordinates are what mouseMove expects for a window.
    const QPointF centre = wrapper->mapToScene(QPointF(wrapper->width() / 2, wrapper->height() / 2));
    QTest::mouseMove(m_window.get(), centre.toPoint());
    const QString tip = localizedText(S("models.download_before_enable"), AppSupportedLocale::en);
    // The tooltip is a popup in the window's overlay: look for a visible item showing its text.
    const std::function<bool(QQuickItem *)> showsTip = [&](QQuickItem *at) {
        if (!at->isVisible())
            return false;
        // The wrapper is left out so that a text property of its own cannot pass for the shown
        // tooltip.
        if (at->property("text").toString() == tip && at != wrapper)
            return true;
        const QList<QQuickItem *> children = at->childItems();
        return std::any_of(children.begin(), children.end(), showsTip);
    };
    // Right after the move the tip must not be visible yet. This also shows that the search does
    // not match some other text on the page, which would make the next check meaningless.
    EXPECT_FALSE(showsTip(m_window->contentItem()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsTip(m_window->contentItem()); }, 3000));
    shoot(S("punctuation-tooltip"));
}

}  // namespace
}  // namespace parlendo::test
