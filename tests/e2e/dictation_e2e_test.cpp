// The whole dictation road with the real parlendoai: Right Control pressed through XTest, a spoken
// WAV through the PulseAudio fifo microphone, SenseVoice and punctuation on tiny fixed-output
// models, the text landing in a GTK entry read back through AT-SPI, with the history and the
// app's trace checked; and the bad inputs, after which the app still answers.
#include "dictationrig.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using test::DictationRig;
using WindowManager = DictationRig::WindowManager;

const QString kTarget = QStringLiteral("parlendo-dictation-target");

struct RoadCase {
    const char *name;
    WindowManager windowManager;
    bool typewriter;
    bool mandarin;
};

class DictationIntoGtkEntry : public testing::TestWithParam<RoadCase> {};

TEST_P(DictationIntoGtkEntry, TheSpokenTextLandsOnceAndTheHistoryHoldsIt)
{
    const RoadCase road = GetParam();
    DictationRig rig({road.windowManager, road.typewriter});
    test::GtkTextWindow target(kTarget, test::GtkTextWindow::Field::text);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(kTarget));
    const QString before = rig.focusedText();

    ASSERT_TRUE(rig.dictate(road.mandarin ? DictationRig::mandarinWav() : DictationRig::englishWav()));

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rig.focusedText().contains(DictationRig::kDictatedText); }, DictationRig::kWaitMs))
        << "field: " << qPrintable(rig.focusedText()) << " (was " << qPrintable(before) << ")";
    EXPECT_EQ(rig.focusedText().count(DictationRig::kDictatedText), 1);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    const QString output = rig.app().output();
    EXPECT_TRUE(output.contains(QStringLiteral("[ParlendoAi][History] context saved OK, total items=1")));
    // The trace in its order: the press, the recording's stop, the commit.
    const qsizetype press = output.lastIndexOf(QStringLiteral("hotkey DOWN"));
    const qsizetype stop = output.indexOf(QStringLiteral("[ParlendoAi][AudioDiag] stop"), press);
    const qsizetype commit = output.indexOf(QStringLiteral("→ committed"), stop);
    EXPECT_TRUE(press >= 0 && stop > press && commit > stop) << qPrintable(output);
}

INSTANTIATE_TEST_SUITE_P(Roads, DictationIntoGtkEntry,
                         testing::Values(RoadCase{"NoWindowManager", WindowManager::none, false, false},
                                         RoadCase{"Openbox", WindowManager::openbox, false, false},
                                         RoadCase{"NoWindowManagerTypewriter", WindowManager::none, true, false},
                                         RoadCase{"OpenboxTypewriter", WindowManager::openbox, true, false},
                                         RoadCase{"MandarinWav", WindowManager::none, false, true}),
                         [](const testing::TestParamInfo<RoadCase> &info) { return std::string(info.param.name); });

class DictationBadInput : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_rig.start());
        ASSERT_TRUE(m_rig.focus(kTarget));
    }
    // The app still answers: a dictation after the bad input lands.
    void expectADictationStillLands()
    {
        ASSERT_TRUE(m_rig.dictate(DictationRig::englishWav()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_rig.focusedText().contains(DictationRig::kDictatedText); },
                                    DictationRig::kWaitMs))
            << qPrintable(m_rig.focusedText());
    }

    test::GtkTextWindow m_target{kTarget, test::GtkTextWindow::Field::text};
    DictationRig m_rig{{}};
};

TEST_F(DictationBadInput, AShortPressWithoutAudioInsertsNothing)
{
    const QString before = m_rig.focusedText();
    ASSERT_TRUE(m_rig.pressWithoutAudio());
    EXPECT_EQ(m_rig.focusedText(), before);
    EXPECT_TRUE(m_rig.historyTexts().isEmpty());
    expectADictationStillLands();
}

TEST_F(DictationBadInput, MissingSenseVoiceFilesInsertNothing)
{
    QFile::remove(m_rig.dataDir() + QStringLiteral("/sensevoice/model.int8.onnx"));
    const QString before = m_rig.focusedText();
    ASSERT_TRUE(m_rig.pressWithoutAudio());
    EXPECT_TRUE(m_rig.historyTexts().isEmpty());
    EXPECT_EQ(m_rig.focusedText(), before);
    // The alert is not modal: the app keeps answering.
    EXPECT_TRUE(m_rig.app().waitForAccessible(QStringLiteral("list item"), QStringLiteral("Home"), 10000));
}

TEST_F(DictationBadInput, ATruncatedModelReportsTheLoadFailureWithoutACrash)
{
    const QString model = m_rig.dataDir() + QStringLiteral("/sensevoice/model.int8.onnx");
    QFile file(model);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    const QString before = m_rig.focusedText();
    m_rig.dictate(DictationRig::englishWav());  // ends without a commit
    EXPECT_TRUE(m_rig.app().waitForOutput(QStringLiteral("SenseVoice 加载失败"), DictationRig::kWaitMs))
        << qPrintable(m_rig.app().output());
    EXPECT_EQ(m_rig.app().process().state(), QProcess::Running);
    EXPECT_EQ(m_rig.focusedText(), before);
    EXPECT_TRUE(m_rig.historyTexts().isEmpty());
}

TEST_F(DictationBadInput, NoMicrophoneFailsTheStartAndAReloadedOneWorks)
{
    QProcess modules;
    modules.start(QStringLiteral("sh"), {"-c", "pactl list short modules | awk '/module-pipe-source/ {print $1}'"});
    ASSERT_TRUE(modules.waitForFinished(5000));
    const QString index = QString::fromUtf8(modules.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(index.isEmpty());
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), index}), 0);

    test::pressKeycode(105, true);
    const bool failed = m_rig.app().waitForOutput(QStringLiteral("识别启动失败："), DictationRig::kWaitMs);
    test::pressKeycode(105, false);
    EXPECT_TRUE(failed) << qPrintable(m_rig.app().output());

    const QString fifo = qEnvironmentVariable("PARLENDO_TEST_MIC_FIFO");
    QFile::remove(fifo);
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("pactl"),
                          {"load-module", "module-pipe-source", "source_name=filemic", "file=" + fifo, "format=s16le",
                           "rate=" + qEnvironmentVariable("PARLENDO_TEST_MIC_RATE"), "channels=1"}),
        0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {"set-default-source", "filemic"}), 0);
    expectADictationStillLands();
}

}  // namespace
}  // namespace parlendo
