// Language detection on the real CLD2 library.
#include "translator/languagedetection.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Each text goes through detectLanguage() and must give the listed language, where autoDetect
// stands for no usable answer. Whole sentences are recognised; very short texts are not, even when
// a reader would know the language.
TEST(LanguageDetection, RealDetectorCases)
{
    using L = TranslatorLanguage;
    struct Case {
        const char *name;
        QString text;
        TranslatorLanguage expected;
    };
    const QList<Case> cases{
        {"English", QStringLiteral("The weather is lovely today and we are going for a long walk in the park."),
         L::english},
        {"simplified Chinese", QStringLiteral("今天天气很好，我们打算去公园散步，然后一起吃晚饭。"), L::chinese},
        {"traditional Chinese", QStringLiteral("今天天氣很好，我們打算去公園散步，然後一起吃晚飯。"), L::chinese},
        {"Japanese", QStringLiteral("今日はとても良い天気なので、公園へ散歩に行きましょう。"), L::japanese},
        {"Korean", QStringLiteral("오늘은 날씨가 정말 좋아서 공원에 산책하러 갈 거예요."), L::korean},
        {"French", QStringLiteral("Il fait très beau aujourd'hui, nous allons nous promener dans le parc."), L::french},
        {"German", QStringLiteral("Das Wetter ist heute sehr schön, wir gehen im Park spazieren."), L::german},
        {"Spanish", QStringLiteral("Hoy hace muy buen tiempo y vamos a dar un paseo por el parque."), L::spanish},
        {"Italian is outside the list",
         QStringLiteral("Oggi il tempo è bellissimo e andiamo a fare una passeggiata nel parco."), L::autoDetect},
        // What a detector that guesses English for the unknown would pass on untranslated.
        {"a short French word", QStringLiteral("Bonjour"), L::autoDetect},
        {"a short Chinese word", QStringLiteral("你好"), L::autoDetect},
        {"digits", QStringLiteral("12345"), L::autoDetect},
        {"one letter", QStringLiteral("  a \n"), L::autoDetect},
        {"a letter with a combining mark is one character", QStringLiteral("e\u0301"), L::autoDetect},
        {"empty", QString(), L::autoDetect},
    };
    for (const Case &c : cases) {
        // Names the case in a failure message. EXPECT_EQ lets the remaining cases run after one
        // has failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectLanguage(c.text), c.expected);
    }
}

}  // namespace
}  // namespace parlendo
