/*
 * Gives engine tests generated models and a private data folder. The fixture redirects
 * XDG_DATA_HOME while it is constructed, before the members of derived fixtures exist, so their
 * services resolve model folders inside the temporary directory. The install helpers then copy
 * models to where those services look.
 */
#include "enginetestsupport.h"

#include "recognition/paraformerservice.h"
#include "recognition/punctuationservice.h"
#include "recognition/sensevoiceservice.h"

#include <QDir>
#include <QFile>

namespace parlendo::test {

// Generation runs on the first call only, and the files last until the process ends. If it failed,
// every call reports the failure and returns empty paths, so the installs fail too.
const SherpaModels &fixedSherpaModels()
{
    static QTemporaryDir dir;
    static const Result<SherpaModels> models = generateSherpaModels(dir.path());
    if (!models)
        ADD_FAILURE() << models.error().logText().toStdString();
    static const SherpaModels none;
    return models ? models.value() : none;
}

EngineTest::EngineTest() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    setPrintSink([this](const QString &line) {
        QMutexLocker lock(&m_printedMutex);
        m_printed << line;
    });
}

// Hands over the lines and empties the list under one lock, so a line printed meanwhile by a
// worker lands in the next result.
QStringList EngineTest::takePrinted()
{
    QMutexLocker lock(&m_printedMutex);
    return std::exchange(m_printed, {});
}

EngineTest::~EngineTest()
{
    // The sink captures this object, so it is removed before the mutex and the list are destroyed.
    setPrintSink(nullptr);
    qputenv("XDG_DATA_HOME", m_previousDataHome);
}

void EngineTest::install(const QString &from, const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString to = QDir(folder).filePath(name);
    // QFile::copy does not overwrite, so an installed or damaged file has to go first.
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

void EngineTest::writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void EngineTest::installSenseVoice()
{
    install(fixedSherpaModels().senseVoiceModel, SenseVoiceService::modelDirectory(),
            QStringLiteral("model.int8.onnx"));
    install(fixedSherpaModels().senseVoiceTokens, SenseVoiceService::modelDirectory(), QStringLiteral("tokens.txt"));
}

void EngineTest::installParaformer()
{
    install(fixedSherpaModels().paraformerModel, ParaformerService::modelDirectory(),
            QStringLiteral("model.int8.onnx"));
    install(fixedSherpaModels().paraformerTokens, ParaformerService::modelDirectory(), QStringLiteral("tokens.txt"));
}

void EngineTest::installPunctuation()
{
    install(fixedSherpaModels().punctuationModel, PunctuationService::modelDirectory(), QStringLiteral("model.onnx"));
}

}  // namespace parlendo::test
