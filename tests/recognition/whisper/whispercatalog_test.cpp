// The Whisper catalogue, download addresses and which ids may name a model file.
#include "hub/hubbase.h"
#include "recognition/whispermodelcatalog.h"
#include "whispertest.h"

namespace parlendo::test {
namespace {

// Gives the hub two made-up hosts, one for the main site and one for the mirror, so an expected
// address shows which of them was used.
class WhisperCatalogTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        setHubMainSiteBaseURL(QStringLiteral("https://hub.example"));
        setHubMirrorBaseURL(QStringLiteral("https://mirror.example"));
    }
};

// The ids are compared as one list, so a model that is added, dropped or moved fails here. The
// recommended ids are gathered in the same pass and keep the catalogue's order.
TEST_F(WhisperCatalogTest, ListsTheSevenModelsInOrderWithTheirRecommendationsAndLanguages)
{
    const std::vector<WhisperModelInfo> models = LocalWhisperService::availableModels();
    QStringList ids;
    QStringList recommended;
    for (const WhisperModelInfo &model : models) {
        ids << model.id;
        if (model.recommended)
            recommended << model.id;
    }
    EXPECT_EQ(ids,
              (QStringList{"tiny", "base", "small", "medium-q5_0", "medium", "belle-zh-q5_0", "breeze-asr-25-q5_k"}));
    EXPECT_EQ(recommended, (QStringList{"medium-q5_0", "belle-zh-q5_0"}));

    const WhisperModelInfo belle = *findWhisperModel(QStringLiteral("belle-zh-q5_0"));
    EXPECT_EQ(belle.name, QStringLiteral("BELLE 中文特调"));
    EXPECT_EQ(belle.size, QStringLiteral("~1.1 GB"));
    EXPECT_EQ(belle.accuracy, QStringLiteral("⭐⭐⭐⭐⭐"));
    EXPECT_EQ(belle.memory, QStringLiteral("~1.8 GB"));
    EXPECT_EQ(belle.suitableLanguages, (QStringList{"zh", "auto"}));
    EXPECT_FALSE(belle.customDownloadURL.has_value());
    // By the order checked above the front entry is "tiny". It has no suitable languages listed,
    // which is an empty list and not a missing entry.
    EXPECT_TRUE(models.front().suitableLanguages.isEmpty());
    EXPECT_EQ(models.front().description, QStringLiteral("最小最快，适合简短指令"));
    EXPECT_EQ(findWhisperModel(QStringLiteral("breeze-asr-25-q5_k"))->suitableLanguages,
              (QStringList{"zh", "en", "auto"}));
    // An id outside the catalogue gives an empty optional. Such an id can still be given a
    // download address, as "large-v3" in the next test shows.
    EXPECT_FALSE(findWhisperModel(QStringLiteral("large")).has_value());
}

// An address is the host, the common repository path, then "ggml-", the id and ".bin". A model
// with its own address keeps that path and file name, and just its host follows the choice:
// "breeze-asr-25-q5_k" with the mirror chosen gives the mirror's host before the same velloran
// path.
TEST_F(WhisperCatalogTest, DownloadAddressesFollowTheCatalogueAndTheChosenHost)
{
    struct Case {
        const char *name;
        const char *id;
        const char *selectedHost;  // empty: none chosen yet
        const char *address;
    };
    const Case cases[] = {
        {"catalogue model", "base", "", "https://hub.example/tresholm/whisper.cpp/resolve/main/ggml-base.bin"},
        {"model outside the catalogue", "large-v3", "",
         "https://hub.example/tresholm/whisper.cpp/resolve/main/ggml-large-v3.bin"},
        {"lab model", "lab-abc", "", "https://hub.example/tresholm/whisper.cpp/resolve/main/ggml-lab-abc.bin"},
        {"custom address", "breeze-asr-25-q5_k", "",
         "https://hub.example/velloran/Breeze-ASR-25-whispercpp/resolve/main/ggml-model-q5_k.bin"},
        {"mirror chosen", "small", "https://mirror.example",
         "https://mirror.example/tresholm/whisper.cpp/resolve/main/ggml-small.bin"},
        {"custom address, mirror chosen", "breeze-asr-25-q5_k", "https://mirror.example",
         "https://mirror.example/velloran/Breeze-ASR-25-whispercpp/resolve/main/ggml-model-q5_k.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, the empty one too, so a host chosen by one case cannot carry
        // over into the next.
        setSelectedHubBaseURL(QString::fromUtf8(c.selectedHost));
        EXPECT_EQ(whisperDownloadAddress(QString::fromUtf8(c.id)), QString::fromUtf8(c.address));
    }
}

TEST_F(WhisperCatalogTest, OnlyIdsThatStayInsideTheModelsFolderNameAFile)
{
    for (const char *id : {"base", "medium-q5_0", "lab-7F3A_x.v2", "lab-中文"})
        EXPECT_TRUE(isValidWhisperModelId(QString::fromUtf8(id))) << id;
    // Refused are the empty id, both kinds of slash, and a leading dot, even where no slash
    // follows it. A dot further in is allowed, as in "lab-7F3A_x.v2" above.
    for (const char *id : {"", "..", "../base", "a/b", "a\\b", ".hidden"})
        EXPECT_FALSE(isValidWhisperModelId(QString::fromUtf8(id))) << id;
    // The letter is legal by itself, so the length of 201 is the one thing that can refuse this
    // id.
    EXPECT_FALSE(isValidWhisperModelId(QString(201, QLatin1Char('a'))));
    // The null character is added as a QChar because QString::fromUtf8() on a plain C string stops
    // at it and would test just "a".
    EXPECT_FALSE(isValidWhisperModelId(QStringLiteral("a") + QChar(0)));
}

}  // namespace
}  // namespace parlendo::test
