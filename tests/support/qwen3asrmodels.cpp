#include "qwen3asrmodels.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace parlendo::test {

Result<void> generateQwen3ASRModel(const QString &outDir, const QString &text)
{
    const auto failure = [](const QString &detail) { return Error::make(QStringLiteral("qwen3-asr-model"), detail); };
    if (!QDir().mkpath(outDir))
        return failure(QStringLiteral("cannot create %1").arg(outDir));
    QProcess process;
    // Debian's interpreter on purpose: the python3 first on PATH may lack python3-onnx.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(PARLENDO_SOURCE_DIR "/tests/support/models/gen_tiny_qwen3_asr.py"), outDir,
                   QStringLiteral("--text"), text});
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return failure(QString::fromUtf8(process.readAllStandardError()).trimmed() + process.errorString());
    // The names the engine looks for: an int8 export's encoder and decoder.
    const QDir dir(outDir);
    for (const char *part : {"encoder", "decoder"}) {
        const QString from = dir.filePath(QString::fromLatin1(part) + QStringLiteral(".onnx"));
        const QString to = dir.filePath(QString::fromLatin1(part) + QStringLiteral(".int8.onnx"));
        QFile::remove(to);
        if (!QFile::rename(from, to))
            return failure(QStringLiteral("cannot rename %1").arg(from));
    }
    return {};
}

}  // namespace parlendo::test
