/*
 * Pins the contents and lookup rules of two settings catalogues, speech recognition languages and
 * text correction models, along with the addresses and localized texts derived from a model.
 * Lookups go by exact id and give a fixed fallback entry when nothing matches, so an id outside
 * the catalogue has to be set on an entry by hand. Download addresses also depend on a hub base
 * URL that is shared by the whole process, so the tests that change it reset it before they end.
 */
#include "hub/hubbase.h"
#include "settings/correctionmodelinfo.h"
#include "settings/localization.h"
#include "settings/recognitionlanguage.h"

#include <QSet>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(RecognitionLanguage, CatalogueOrderAndTheAutomaticEntry)
{
    // The ids are compared as one ordered list, so adding, removing or moving a language means
    // changing the expectation too.
    QStringList ids;
    for (const RecognitionLanguage &language : RecognitionLanguage::all())
        ids << language.id;
    EXPECT_EQ(ids, (QStringList{"zh-CN", "zh-TW", "zh-HK", "en-US", "en-GB", "ja-JP", "ko-KR", "fr-FR", "de-DE",
                                "es-ES", "auto"}));
    const RecognitionLanguage hongKong = RecognitionLanguage::find(QStringLiteral("zh-HK"));
    EXPECT_EQ(hongKong.displayName, QStringLiteral("粵語（廣東話）"));
    // The two code points are the regional indicators H and K, which are drawn together as one
    // flag.
    EXPECT_EQ(hongKong.flag, QStringLiteral("\U0001F1ED\U0001F1F0"));
    const RecognitionLanguage automatic = RecognitionLanguage::find(QStringLiteral("auto"));
    // The automatic entry still names a concrete Apple locale, zh-CN, while its Whisper code stays
    // "auto".
    EXPECT_EQ(automatic.appleLocale, QStringLiteral("zh-CN"));
    EXPECT_EQ(automatic.whisperCode, QStringLiteral("auto"));
    EXPECT_EQ(automatic.flag, QStringLiteral("\U0001F310"));
}

TEST(RecognitionLanguage, FindFallsBackToSimplifiedChinese)
{
    struct Case {
        const char *id;
        const char *expectedId;
        const char *expectedCode;
    };
    // Matching is exact: the unlisted "en-UK", the lower-case "zh-cn", the empty id and "auto "
    // with its trailing space all end at zh-CN. Since zh-TW shares the code "zh", it is the id
    // that tells a real match from the fallback.
    const Case cases[] = {
        {"en-GB", "en-GB", "en"}, {"zh-TW", "zh-TW", "zh"}, {"en-UK", "zh-CN", "zh"},
        {"zh-cn", "zh-CN", "zh"}, {"", "zh-CN", "zh"},      {"auto ", "zh-CN", "zh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const RecognitionLanguage found = RecognitionLanguage::find(QString::fromUtf8(c.id));
        EXPECT_EQ(found.id, QString::fromUtf8(c.expectedId));
        EXPECT_EQ(found.whisperCode, QString::fromUtf8(c.expectedCode));
    }
    const RecognitionLanguage fallback = RecognitionLanguage::find(QStringLiteral("xx"));
    EXPECT_EQ(fallback, RecognitionLanguage::all().front());
    // Equal entries must hash equally, or hashed containers such as QSet would treat them as
    // different.
    EXPECT_EQ(qHash(fallback), qHash(RecognitionLanguage::all().front()));
}

TEST(RecognitionLanguage, LocalizedNameUsesItsKeyOrTheDisplayName)
{
    // The text key ends in en_uk although the id is en-GB, so the key cannot be formed from the
    // id.
    EXPECT_EQ(RecognitionLanguage::find(QStringLiteral("en-GB")).localizedName(AppSupportedLocale::de),
              localizedText(QStringLiteral("language.recog.en_uk"), AppSupportedLocale::de));
    EXPECT_EQ(RecognitionLanguage::find(QStringLiteral("auto")).localizedName(AppSupportedLocale::en),
              QStringLiteral("Auto Detect"));
    // Built by hand because find() would turn the unlisted id pt-BR into zh-CN. With no text key
    // for it, the display name is returned even for English.
    const RecognitionLanguage outside{"pt-BR", "pt-BR", "pt", "Português", "🇧🇷"};
    EXPECT_EQ(outside.localizedName(AppSupportedLocale::en), QStringLiteral("Português"));
}

TEST(CorrectionModelInfo, CatalogueOrder)
{
    QStringList ids;
    for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels())
        ids << model.id;
    EXPECT_EQ(ids, (QStringList{"qwen2.5-0.5b-q4", "qwen2.5-0.5b-q8", "qwen2.5-1.5b-q4", "qwen2.5-1.5b-q8",
                                "qwen2.5-3b-q4", "qwen2.5-3b-q8", "llama-3.2-1b-q4", "llama-3.2-3b-q4",
                                "gemma-2-2b-jpn-q4", "eurollm-1.7b-q4"}));
    const CorrectionModelInfo euro = CorrectionModelInfo::find(QStringLiteral("eurollm-1.7b-q4"));
    EXPECT_FALSE(euro.supportsMLX);
    // A model without MLX support shows an em dash in place of a size.
    EXPECT_EQ(euro.mlxSize, QStringLiteral("\u2014"));
    EXPECT_EQ(euro.suitableLanguages, (QStringList{"de", "fr", "es", "it", "pt", "nl", "pl", "ko"}));
    EXPECT_EQ(CorrectionModelInfo::find(QStringLiteral("qwen2.5-0.5b-q8")).description,
              QStringLiteral("轻量但 Q8 略准于 Q4，速度仍快"));
}

TEST(CorrectionModelInfo, FindFallsBackToTheFirstRecommended)
{
    const char *cases[] = {"lab-my-model", "", "QWEN2.5-3B-Q8", "qwen2.5-3b-q8 "};
    for (const char *id : cases) {
        SCOPED_TRACE(id);
        // The fallback is the third catalogue entry, not the first, so it does not follow from
        // list order as the language fallback does.
        EXPECT_EQ(CorrectionModelInfo::find(QString::fromUtf8(id)).id, QStringLiteral("qwen2.5-1.5b-q4"));
    }
    EXPECT_EQ(CorrectionModelInfo::find(QStringLiteral("qwen2.5-3b-q4")).id, QStringLiteral("qwen2.5-3b-q4"));
}

TEST(CorrectionModelInfo, GgufDownloadURLFollowsTheCurrentHubBase)
{
    // Fetched once, before the base changes: the same object must give a new address after each
    // change, so the address cannot be stored in it.
    const CorrectionModelInfo model = CorrectionModelInfo::find(QStringLiteral("qwen2.5-3b-q8"));
    const QString path = QStringLiteral("/Qwen/Qwen2.5-3B-Instruct-GGUF/resolve/main/qwen2.5-3b-instruct-q8_0.gguf");

    setHubMainSiteBaseURL(QStringLiteral("http://127.0.0.1:8123"));
    EXPECT_EQ(model.ggufDownloadURL()->toString(), QStringLiteral("http://127.0.0.1:8123") + path);

    // The selected base wins over the main site base, which is still set to port 8123 here.
    setSelectedHubBaseURL(QStringLiteral("http://127.0.0.1:9000"));  // the probe chose another host
    EXPECT_EQ(model.ggufDownloadURL()->toString(), QStringLiteral("http://127.0.0.1:9000") + path);

    // Clearing both values restores the built-in base and keeps the local addresses out of later
    // tests.
    setSelectedHubBaseURL({});
    setHubMainSiteBaseURL({});
    EXPECT_EQ(model.ggufDownloadURL()->toString(), hubMainSiteBaseURL() + path);
    EXPECT_TRUE(hubMainSiteBaseURL().startsWith(QStringLiteral("https://")));
}

TEST(CorrectionModelInfo, GgufDownloadURLOutsideTheCatalogueOrUnparsable)
{
    // The other fields keep their catalogue values, which shows that the id alone decides whether
    // there is a download address.
    CorrectionModelInfo lab = CorrectionModelInfo::find(QStringLiteral("qwen2.5-3b-q8"));
    lab.id = QStringLiteral("lab-mine");
    EXPECT_EQ(lab.ggufDownloadURL(), std::nullopt);

    // The space makes the host invalid. The empty id below resolves to a catalogue model, so the
    // missing address comes from the base URL and not from the id.
    setHubMainSiteBaseURL(QStringLiteral("http://bad host:80"));
    EXPECT_EQ(CorrectionModelInfo::find({}).ggufDownloadURL(), std::nullopt);
    setHubMainSiteBaseURL({});
}

TEST(CorrectionModelInfo, HubBaseFromTheEnvironment)
{
    qputenv("PARLENDO_HUB_MAIN_SITE_URL", "http://127.0.0.1:7000");
    // The variable takes effect right after it is set and stops doing so once unset, so its value
    // must not be cached at first use.
    EXPECT_EQ(currentHubBaseURL(), QStringLiteral("http://127.0.0.1:7000"));
    qunsetenv("PARLENDO_HUB_MAIN_SITE_URL");
    EXPECT_NE(currentHubBaseURL(), QStringLiteral("http://127.0.0.1:7000"));
}

TEST(CorrectionModelInfo, MlxRepositories)
{
    struct Case {
        const char *id;
        const char *repo;
    };
    // The repository does not follow from the id's suffix: the 0.5b q8 model maps to a 4bit
    // repository, the 3b q8 model to an 8bit one. The eurollm model, which has no MLX support,
    // gets the Qwen 1.5B repository, as does the unlisted id below.
    const Case cases[] = {
        {"qwen2.5-0.5b-q8", "mlx-community/Qwen2.5-0.5B-Instruct-4bit"},
        {"qwen2.5-3b-q8", "mlx-community/Qwen2.5-3B-Instruct-8bit"},
        {"gemma-2-2b-jpn-q4", "mlx-community/gemma-2-2b-jpn-it-4bit"},
        {"eurollm-1.7b-q4", "mlx-community/Qwen2.5-1.5B-Instruct-4bit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CorrectionModelInfo::find(QString::fromUtf8(c.id)).mlxRepoId(), QString::fromUtf8(c.repo));
    }
    CorrectionModelInfo lab;
    lab.id = QStringLiteral("lab-x");
    EXPECT_EQ(lab.mlxRepoId(), QStringLiteral("mlx-community/Qwen2.5-1.5B-Instruct-4bit"));
}

TEST(CorrectionModelInfo, LocalizedFocusAndDescription)
{
    const auto locale = AppSupportedLocale::en;
    // The passed "x" is the text for unlisted ids; a catalogue id must ignore it and use its
    // localized text.
    EXPECT_EQ(localizedCorrectionFocus(QStringLiteral("qwen2.5-3b-q8"), QStringLiteral("x"), locale),
              localizedText(QStringLiteral("correction.focus.zh_ko"), locale));
    EXPECT_EQ(localizedCorrectionFocus(QStringLiteral("lab-mine"), QStringLiteral("中/韩"), locale),
              QStringLiteral("中/韩"));
    EXPECT_EQ(localizedCorrectionDescription(QStringLiteral("gemma-2-2b-jpn-q4"), QStringLiteral("x"), locale),
              localizedText(QStringLiteral("correction.description.gemma2_2b_jpn_q4"), locale));
    EXPECT_EQ(localizedCorrectionDescription(QStringLiteral("lab-mine"), QStringLiteral("mine"), locale),
              QStringLiteral("mine"));
}

}  // namespace
}  // namespace parlendo
