// sherpa-onnx ends the whole process when a model lacks its metadata; no caller can catch it. This
// is why models reach their folders only by rename once complete. The case runs in a child process
// of this test binary.
#include "enginetestsupport.h"
#include "recognition/sensevoiceservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace parlendo {
namespace {

using test::Awaited;
using test::EngineTest;

// Run only as the child of the test below, in the data folder it names.
TEST(MissingMetadataChild, DISABLED_LoadsTheModel)
{
    qputenv("XDG_DATA_HOME", qgetenv("PARLENDO_CHILD_DATA_HOME"));
    SenseVoiceService service([] { return QStringLiteral("en-US"); });
    Awaited<Result<void>> loaded;
    service.load(loaded.callback());
    loaded.get();
}

TEST_F(EngineTest, AModelWithoutMetadataEndsTheProcessThatLoadsIt)
{
    installSenseVoice();
    const QString model = QDir(SenseVoiceService::modelDirectory()).filePath(QStringLiteral("model.int8.onnx"));
    const int stripped = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import onnx, sys; m = onnx.load(sys.argv[1]); del m.metadata_props[:]; onnx.save(m, sys.argv[1])"),
         model});
    ASSERT_EQ(stripped, 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PARLENDO_CHILD_DATA_HOME"), m_data.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=MissingMetadataChild.DISABLED_LoadsTheModel")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(child.exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(child.readAllStandardOutput()).contains(QStringLiteral("[  PASSED  ] 1 test")));
}

}  // namespace
}  // namespace parlendo
