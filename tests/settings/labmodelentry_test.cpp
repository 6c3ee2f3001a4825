/*
 * Follows user-added models from the settings store to their files on disk. Entries are saved as
 * JSON lists under a key, read back with unreadable values set aside, and mapped to paths below
 * the data folder, from which presence and size are derived. The fixture moves the data folder
 * into a temporary directory and collects log lines, while a fake defaults store keeps the
 * settings in the test's hands. The path functions carry the main rule: an id that would lead
 * outside the models folder yields an error, and the presence and size queries then answer as if
 * nothing were there.
 */
#include "core/log.h"
#include "core/paths.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "settings/labmodelentry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The quarter second is exact in binary, so it survives storage as a floating-point number of
// seconds. UTC keeps the expected value independent of the machine's time zone.
const QDateTime kAdded(QDate(2025, 6, 1), QTime(12, 30, 15, 250), QTimeZone::utc());

LabModelEntry whisperEntry(const QString &id)
{
    return {id, QStringLiteral("My ") + id, LabModelType::whisper, kAdded, std::nullopt};
}

LabModelEntry correctionEntry(const QString &id, std::optional<LabCorrectionFormat> format)
{
    return {id, QStringLiteral("Mine"), LabModelType::correction, kAdded, format};
}

// Creates missing parent folders first. The file is closed when the local QFile goes out of scope,
// so its full size is on disk once this returns. A failed ASSERT leaves only this helper, not the
// calling test.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

class LabModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        setPrintSink([this](const QString &line) { m_log << line; });
    }
    void TearDown() override
    {
        setPrintSink(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }

    QTemporaryDir m_home;
    QStringList m_log;
    FakeDefaultsStore m_store;
};

TEST_F(LabModelsTest, ListsRoundTripThroughTheStore)
{
    EXPECT_TRUE(loadLabWhisperModels(m_store).isEmpty());  // nothing stored yet

    const QList<LabModelEntry> whisper{whisperEntry(QStringLiteral("a")), whisperEntry(QStringLiteral("b"))};
    const QList<LabModelEntry> correction{correctionEntry(QStringLiteral("c"), LabCorrectionFormat::mlx),
                                          correctionEntry(QStringLiteral("d"), std::nullopt)};
    saveLabWhisperModels(m_store, whisper);
    saveLabCorrectionModels(m_store, correction);
    // Both lists are saved before either is read, so a shared key would make one of these
    // comparisons fail.
    EXPECT_EQ(loadLabWhisperModels(m_store), whisper);
    EXPECT_EQ(loadLabCorrectionModels(m_store), correction);

    // The JSON itself: dates as seconds since 2001, an absent format left out.
    const QJsonArray array = QJsonDocument::fromJson(*m_store.data(QStringLiteral("lab_whisper_models"))).array();
    const QJsonObject first = array.at(0).toObject();
    EXPECT_FALSE(first.contains(QStringLiteral("correctionFormat")));
    EXPECT_EQ(first.value(QStringLiteral("type")).toString(), QStringLiteral("whisper"));
    // From 2001-01-01 to 2025-06-01 are 8917 days, or 770428800 seconds; 12:30:15.250 adds
    // 45015.25, which gives 770473815.25.
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("addedAt")).toDouble(), 770473815.25);

    // Saving no entries writes an empty array under the key, so the earlier list does not linger.
    saveLabWhisperModels(m_store, {});
    EXPECT_EQ(*m_store.data(QStringLiteral("lab_whisper_models")), QByteArray("[]"));
}

TEST_F(LabModelsTest, ReadsTheFormOtherWritersProduce)
{
    // Covers the freedom a JSON writer has: an explicit null format, keys in another order, whole
    // and fractional negative seconds, and an unknown key that is ignored without being reported
    // as a problem.
    const QByteArray json = R"([{"id":"x","name":"X","type":"correction","addedAt":0,"correctionFormat":null},
                                {"addedAt":-86400.5,"type":"correction","name":"Y","id":"y","correctionFormat":"gguf","extra":1}])";
    const DecodedLabModels decoded = decodeLabModels(json);
    ASSERT_TRUE(decoded.problems.isEmpty());
    ASSERT_EQ(decoded.entries.size(), 2);
    EXPECT_EQ(decoded.entries[0].addedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(decoded.entries[0].correctionFormat, std::nullopt);
    EXPECT_EQ(decoded.entries[1].correctionFormat, LabCorrectionFormat::gguf);
    // One day before the 2001 reference is 2000-12-31 00:00:00; another half second back lands on
    // 23:59:59.500 of the day before.
    EXPECT_EQ(decoded.entries[1].addedAt, QDateTime(QDate(2000, 12, 30), QTime(23, 59, 59, 500), QTimeZone::utc()));
}

TEST_F(LabModelsTest, UnreadableStoredValueIsKeptAsideAndTheRestSurvivesASave)
{
    struct Case {
        const char *name;
        QVariant stored;
        int readable;
    };
    // An entry that cannot be read drops only itself, whether it stands before or after a good
    // one. A value that is not JSON, or not a byte array, gives no entries: the last row holds
    // "[]" as a string, so its type decides and not its content. The 1e16 and -1e300 rows are
    // valid JSON numbers whose dates fall outside the accepted years.
    const Case cases[] = {
        {"type in capitals", QByteArray(R"([{"id":"good","name":"G","type":"whisper","addedAt":1},
                        {"id":"bad","name":"B","type":"WHISPER","addedAt":2}])"),
         1},
        {"format not a raw value",
         QByteArray(R"([{"id":"bad","name":"B","type":"correction","addedAt":2,"correctionFormat":"onnx"},
                        {"id":"good","name":"G","type":"whisper","addedAt":1}])"),
         1},
        {"missing key", QByteArray(R"([{"id":"bad","type":"whisper","addedAt":2}])"), 0},
        {"wrong value type", QByteArray(R"([{"id":"bad","name":"B","type":"whisper","addedAt":"yesterday"}])"), 0},
        {"addedAt beyond the year 9999", QByteArray(R"([{"id":"bad","name":"B","type":"whisper","addedAt":1e16},
                        {"id":"good","name":"G","type":"whisper","addedAt":1}])"),
         1},
        {"addedAt before the year 1", QByteArray(R"([{"id":"bad","name":"B","type":"whisper","addedAt":-1e300}])"), 0},
        {"not JSON", QByteArray("{not json"), 0},
        {"not data", QVariant(QStringLiteral("[]")), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDefaultsStore store;
        const QString key = QStringLiteral("lab_whisper_models");
        store.setObject(key, c.stored);

        const QList<LabModelEntry> loaded = loadLabWhisperModels(store);
        EXPECT_EQ(loaded.size(), c.readable);
        EXPECT_EQ(store.object(key), c.stored);  // loading changes nothing under the key itself
        // The copy's key has a suffix after this prefix that the test does not fix, so the key is
        // found by searching.
        const QStringList aside = store.keys().filter(QStringLiteral("lab_whisper_models.unreadable-"));
        // Must stop here on a mismatch, since aside.first() below needs an element.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(store.object(aside.first()), c.stored);

        loadLabWhisperModels(store);  // a second load keeps no second copy
        EXPECT_EQ(store.keys().filter(QStringLiteral(".unreadable-")).size(), 1);

        saveLabWhisperModels(store, loaded);  // the lab page saves what it shows
        // The save has replaced the list with the readable entries alone, so this copy is where
        // the dropped ones still exist.
        EXPECT_EQ(store.object(aside.first()), c.stored);
    }
    EXPECT_FALSE(m_log.filter(QStringLiteral("kept under")).isEmpty());
}

TEST_F(LabModelsTest, FileLocations)
{
    const QString data = AppPaths::dataDir();
    EXPECT_EQ(whisperEntry(QStringLiteral("tiny-x")).whisperFilePath().value(), data + "/models/ggml-lab-tiny-x.bin");
    const LabModelEntry entry = correctionEntry(QStringLiteral("q"), std::nullopt);
    EXPECT_EQ(entry.ggufFilePath().value(), data + "/correction-models/lab-q.gguf");
    // The same entry answers for both paths: neither function looks at the format, so choosing the
    // right one is up to the caller.
    EXPECT_EQ(entry.mlxDirectoryPath().value(), data + "/correction-models/mlx-lab-q");
    EXPECT_TRUE(QFileInfo(data + "/correction-models").isDir());  // made on the way
}

TEST_F(LabModelsTest, IdsThatWouldLeaveTheModelsFolderAreRefused)
{
    // Each id breaks the file name in its own way: climbing out, adding a folder level, cancelling
    // the prefix ("mlx-lab-/.." is the models folder itself), an embedded NUL, and a length beyond
    // the 255 bytes common file systems allow for a name. The explicit length 3 keeps the NUL and
    // the "y"; without it the string would end at "x".
    const QString refusedIds[] = {QStringLiteral("../../escape"), QStringLiteral("a/b"), QStringLiteral("/.."),
                                  QString::fromUtf8("x\0y", 3), QString(300, QLatin1Char('a'))};
    for (const QString &id : refusedIds) {
        SCOPED_TRACE(id.toStdString());
        const LabModelEntry whisper = whisperEntry(id);
        const LabModelEntry mlx = correctionEntry(id, LabCorrectionFormat::mlx);
        const auto refused = mlx.mlxDirectoryPath();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, QStringLiteral("lab.unsafe_id"));
        EXPECT_FALSE(whisper.whisperFilePath());
        EXPECT_FALSE(correctionEntry(id, std::nullopt).ggufFilePath());
        // Presence and size have no error to return, so a refused id reads as not downloaded and
        // without a size.
        EXPECT_FALSE(whisper.isDownloaded());
        EXPECT_EQ(mlx.sizeBytes(), std::nullopt);
    }
    // With the prefix these are plain names inside the folder ("mlx-lab-..", "ggml-lab-.bin").
    EXPECT_EQ(correctionEntry(QStringLiteral(".."), LabCorrectionFormat::mlx).mlxDirectoryPath().value(),
              AppPaths::dataDir() + "/correction-models/mlx-lab-..");
    EXPECT_TRUE(whisperEntry(QString()).whisperFilePath());
}

TEST_F(LabModelsTest, PresenceAndSize)
{
    const LabModelEntry whisper = whisperEntry(QStringLiteral("w"));
    const LabModelEntry gguf = correctionEntry(QStringLiteral("g"), std::nullopt);  // absent format: GGUF
    const LabModelEntry mlx = correctionEntry(QStringLiteral("m"), LabCorrectionFormat::mlx);
    EXPECT_FALSE(whisper.isDownloaded());
    EXPECT_EQ(whisper.sizeBytes(), std::nullopt);

    // Files are placed at the very paths the entries report, so presence and size are tested
    // against the same mapping.
    writeFile(whisper.whisperFilePath().value(), 1500000);
    writeFile(gguf.ggufFilePath().value(), 532);
    EXPECT_TRUE(whisper.isDownloaded());
    EXPECT_EQ(whisper.sizeBytes(), 1500000);
    EXPECT_TRUE(gguf.isDownloaded());
    EXPECT_EQ(gguf.sizeBytes(), 532);

    const QString folder = mlx.mlxDirectoryPath().value();
    QDir().mkpath(folder);
    // The folder existing is not enough for an MLX model, whereas a whisper or GGUF model counts
    // as soon as its file is there.
    EXPECT_FALSE(mlx.isDownloaded());
    EXPECT_EQ(mlx.sizeBytes(), std::nullopt);  // empty folder
    // Placed one level down on purpose, so the total at the end is right only if subfolders are
    // counted.
    writeFile(folder + "/weights/part1.safetensors", 600000);
    EXPECT_FALSE(mlx.isDownloaded());  // no config.json yet
    writeFile(folder + "/config.json", 400000);
    EXPECT_TRUE(mlx.isDownloaded());
    // 600000 bytes in the nested part plus 400000 in config.json: the sum covers the whole folder.
    EXPECT_EQ(mlx.sizeBytes(), 1000000);
}

}  // namespace
}  // namespace parlendo
