/*
 * Checks on real files how downloaded models are found and deleted. The fixture points
 * XDG_DATA_HOME at a temporary folder, from which the storage functions derive their paths, so the
 * user's own models are not touched. A GGUF model is a single path and an MLX model a folder with
 * a config.json, and the two are looked up and deleted independently. An id becomes part of a
 * path, so the last test checks that unsuitable ids are refused by all of these functions.
 */
#include "correction/correctionmodelstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parlendo;

namespace {

// Spells out the expected folder and file names itself instead of asking the storage functions, so
// a change to the layout on disk makes these tests fail.
class CorrectionModelStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Saved before it is replaced, so that TearDown() can put it back for tests that run later
        // in the same process.
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldDataHome); }

    QString modelsDir() const { return m_home.filePath(QStringLiteral("com.dev.ParlendoAi/correction-models")); }
    QString inModels(const QString &name) const { return modelsDir() + u'/' + name; }
    static void touch(const QString &path)
    {
        // Opening a file for writing does not create its folder, so the missing parents are made
        // first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    QTemporaryDir m_home;
    QByteArray m_oldDataHome;
};

const QString kId = QStringLiteral("qwen2.5-1.5b-q4");

}  // namespace

TEST_F(CorrectionModelStorage, FreshSystemAnswersFalseAndLeavesEmptyFolder)
{
    EXPECT_FALSE(isGGUFModelDownloaded(kId));
    EXPECT_FALSE(isMLXModelDownloaded(kId));
    EXPECT_EQ(correctionModelsDirectory(), modelsDir());
    // The test itself creates no folder, so this one comes from the storage functions.
    EXPECT_TRUE(QFileInfo(modelsDir()).isDir());
    EXPECT_TRUE(QDir(modelsDir()).isEmpty());
}

TEST_F(CorrectionModelStorage, PresenceByPath)
{
    touch(inModels(kId + QStringLiteral(".gguf")));
    EXPECT_TRUE(isGGUFModelDownloaded(kId));
    EXPECT_FALSE(isMLXModelDownloaded(kId));

    // Weights without config.json do not count; config.json alone does.
    touch(inModels(QStringLiteral("mlx-") + kId + QStringLiteral("/model.safetensors")));
    EXPECT_FALSE(isMLXModelDownloaded(kId));
    touch(inModels(QStringLiteral("mlx-") + kId + QStringLiteral("/config.json")));
    EXPECT_TRUE(isMLXModelDownloaded(kId));

    // A directory bearing the GGUF name counts as the model.
    QDir().mkpath(inModels(QStringLiteral("folder.gguf")));
    EXPECT_TRUE(isGGUFModelDownloaded(QStringLiteral("folder")));
}

TEST_F(CorrectionModelStorage, DeletesTouchOnlyTheirOwnForm)
{
    touch(inModels(kId + QStringLiteral(".gguf")));
    touch(inModels(QStringLiteral("mlx-") + kId + QStringLiteral("/config.json")));
    // A file in a subfolder makes sure that the whole MLX folder is removed, not just the files at
    // its top.
    touch(inModels(QStringLiteral("mlx-") + kId + QStringLiteral("/sub/weights.bin")));

    EXPECT_TRUE(deleteGGUFModel(kId));
    EXPECT_FALSE(isGGUFModelDownloaded(kId));
    EXPECT_TRUE(isMLXModelDownloaded(kId));

    // Puts the GGUF file back, so that the second half can show the reverse: deleting the MLX form
    // leaves it alone.
    touch(inModels(kId + QStringLiteral(".gguf")));
    EXPECT_TRUE(deleteMLXModel(kId));
    EXPECT_FALSE(QFileInfo::exists(inModels(QStringLiteral("mlx-") + kId)));
    EXPECT_TRUE(isGGUFModelDownloaded(kId));

    // Deleting what is not there returns normally and changes nothing.
    EXPECT_FALSE(deleteMLXModel(kId));
    EXPECT_FALSE(deleteGGUFModel(QStringLiteral("absent")));
    EXPECT_TRUE(isGGUFModelDownloaded(kId));
}

TEST_F(CorrectionModelStorage, IdsThatAreNoFileNameAreRefused)
{
    // Targets an id like "../x" would reach if it became a path.
    touch(m_home.filePath(QStringLiteral("com.dev.ParlendoAi/x.gguf")));
    // Here "mlx-.." is an ordinary folder name, so joining the prefix to "../x" would lead to this
    // very file.
    touch(m_home.filePath(QStringLiteral("com.dev.ParlendoAi/correction-models/mlx-../x/config.json")));
    touch(m_home.filePath(QStringLiteral("com.dev.ParlendoAi/..gguf")));
    // The length is given for the id with a null inside, since the text would otherwise end at
    // "x".
    const QString ids[] = {QStringLiteral("../x"),
                           QStringLiteral("a/b"),
                           QStringLiteral("."),
                           QStringLiteral(".."),
                           QString(),
                           QString::fromUtf16(u"x\0y", 3),
                           QStringLiteral("/etc/passwd")};
    for (const QString &id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(isValidCorrectionModelId(id));
        // A refused id yields an empty path, not a corrected one.
        EXPECT_TRUE(ggufModelPath(id).isEmpty());
        EXPECT_TRUE(mlxModelPath(id).isEmpty());
        EXPECT_FALSE(isGGUFModelDownloaded(id));
        EXPECT_FALSE(isMLXModelDownloaded(id));
        EXPECT_FALSE(deleteGGUFModel(id));
        EXPECT_FALSE(deleteMLXModel(id));
    }
    // The files that "../x" would have reached are still there after the delete calls above.
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(QStringLiteral("com.dev.ParlendoAi/x.gguf"))));
    EXPECT_TRUE(QFileInfo::exists(
        m_home.filePath(QStringLiteral("com.dev.ParlendoAi/correction-models/mlx-../x/config.json"))));
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(QStringLiteral("com.dev.ParlendoAi/..gguf"))));
    // The check is not too strict: hyphens, blanks and dots within a name are allowed.
    EXPECT_TRUE(isValidCorrectionModelId(QStringLiteral("lab-my model.v2")));
}
