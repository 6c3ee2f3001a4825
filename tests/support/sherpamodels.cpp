/*
 * Runs a Python script as a child process to write a set of small speech models, then hands back
 * their paths. The output folder is made first, the script runs to its end, and the expected files
 * are checked last, so a success result names five files that exist. Each failing step ends the
 * work at once with an error under one shared id, whose detail tells the steps apart.
 */
#include "sherpamodels.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace parlendo::test {

namespace {

// Debian's interpreter on purpose: the python3 first on PATH may lack python3-onnx.
const QString kPython = QStringLiteral("/usr/bin/python3");
constexpr int kTimeoutMs = 60'000;

Error generatorError(const QString &detail) { return Error::make(QStringLiteral("sherpa-models"), detail); }

Result<void> runGenerator(const QString &outDir, SherpaModelMode mode, int seed)
{
    const QString script = QStringLiteral(PARLENDO_SOURCE_DIR "/tests/support/models/gen_tiny_sherpa_models.py");
    const QString modeName = mode == SherpaModelMode::Fixed ? QStringLiteral("fixed") : QStringLiteral("random");
    QProcess process;
    process.start(
        kPython, {script, outDir, QStringLiteral("--mode"), modeName, QStringLiteral("--seed"), QString::number(seed)});
    if (!process.waitForStarted())
        return generatorError(QStringLiteral("cannot start %1: %2").arg(kPython, process.errorString()));
    // kill() only requests the end; the second wait lets the child be reaped before the QProcess
    // is destroyed.
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return generatorError(QStringLiteral("generator did not finish within %1 s").arg(kTimeoutMs / 1000));
    }
    // A crashed child has no meaningful exit code, so the exit status is tested as well.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString stderrText = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // The script's output goes in with the last arg(), so a "%1" inside it is not taken for a
        // placeholder.
        return generatorError(QStringLiteral("generator failed (exit %1): %2").arg(process.exitCode()).arg(stderrText));
    }
    return {};
}

}  // namespace

Result<SherpaModels> generateSherpaModels(const QString &outDir, SherpaModelMode mode, int seed)
{
    if (!QDir().mkpath(outDir))
        return generatorError(QStringLiteral("cannot create %1").arg(outDir));
    if (Result<void> run = runGenerator(outDir, mode, seed); !run)
        return run.error();

    const QDir dir(outDir);
    SherpaModels models{
        dir.filePath(QStringLiteral("sense-voice/model.onnx")), dir.filePath(QStringLiteral("sense-voice/tokens.txt")),
        dir.filePath(QStringLiteral("paraformer/model.onnx")), dir.filePath(QStringLiteral("paraformer/tokens.txt")),
        dir.filePath(QStringLiteral("ct-transformer/model.onnx"))};
    // A zero exit code alone does not prove the files were written; the first one absent is named
    // in the error.
    for (const QString &path : {models.senseVoiceModel, models.senseVoiceTokens, models.paraformerModel,
                                models.paraformerTokens, models.punctuationModel}) {
        if (!QFileInfo(path).isFile())
            return generatorError(QStringLiteral("generator did not write %1").arg(path));
    }
    return models;
}

}  // namespace parlendo::test
