// The MLX back end where mlx cannot run: switched to llama.cpp once, with a note in the interface
// language.
#include "correction/mlxbackendfallback.h"
#include "correction/mlxruntime.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// One settings object goes through the whole switch in each language: MLX is chosen, the fallback
// changes it to llama.cpp and returns a note, and a second call has nothing left to do.
TEST(MlxBackendFallbackTest, TheNoteSpeaksEveryInterfaceLanguage)
{
    FakeDefaultsStore store;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{store, loginItem, indicators, sync};
    UnavailableMLXRuntime mlx;
    QStringList titles;
    for (AppInterfaceLanguage language :
         {AppInterfaceLanguage::english, AppInterfaceLanguage::simplifiedChinese, AppInterfaceLanguage::japanese,
          AppInterfaceLanguage::korean, AppInterfaceLanguage::french, AppInterfaceLanguage::german,
          AppInterfaceLanguage::spanish}) {
        settings.setInterfaceLanguage(language);
        // Needed in every round, because the round before left the back end at llama.cpp, for
        // which no note is returned.
        settings.setCorrectionBackend(CorrectionBackend::appleMlx);
        const std::optional<MlxFallbackNote> note = fallBackFromUnavailableMlx(settings, mlx);
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(settings.correctionBackend(), CorrectionBackend::llamaCpp);
        EXPECT_TRUE(note->message.contains(QStringLiteral("llama.cpp"))) << qPrintable(note->message);
        EXPECT_FALSE(note->button.isEmpty());
        // A language without its own translation would repeat the title of another one.
        EXPECT_FALSE(titles.contains(note->title)) << "a language of its own: " << qPrintable(note->title);
        titles << note->title;
        // The changed setting is what stops a second note; choosing MLX again brings it back in
        // the next round.
        EXPECT_FALSE(fallBackFromUnavailableMlx(settings, mlx).has_value()) << "once";
    }
}

}  // namespace
}  // namespace parlendo
