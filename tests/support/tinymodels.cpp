/*
 * Turns option structs into command lines for two model generator programs and runs them through
 * one shared helper. The helper checks the file name, makes the folder, runs the program within a
 * time limit and accepts the result only if a non-empty file is there. Each kind of failure has
 * its own error id, so a caller can tell a program that never started from one that ran and
 * failed.
 */
#include "tinymodels.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace parlendo::test {

namespace {

// The real-size models take minutes to write; a hung generator still ends the test.
constexpr int kGeneratorTimeoutMs = 10 * 60 * 1000;

Result<QString> runGenerator(const QString &program, const QString &folder, const QString &fileName,
                             const QStringList &options)
{
    // A slash would let the file land outside the folder created below, or in a subfolder nobody
    // made.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return Error::make(QStringLiteral("tinymodels.badFileName"), fileName);
    if (!QDir().mkpath(folder))
        return Error::make(QStringLiteral("tinymodels.noFolder"), folder);
    const QString path = QDir(folder).absoluteFilePath(fileName);

    QProcess process;
    process.setProgram(program);
    // The output path comes first and the options follow, as in "/tmp/m/tiny-llama.gguf --size
    // 0.5b".
    process.setArguments(QStringList{path} + options);
    process.start();
    if (!process.waitForStarted())
        return Error::make(QStringLiteral("tinymodels.notStarted"),
                           program + QStringLiteral(": ") + process.errorString());
    if (!process.waitForFinished(kGeneratorTimeoutMs)) {
        // The child must be gone before the QProcess is destroyed, hence the wait after kill().
        process.kill();
        process.waitForFinished();
        return Error::make(QStringLiteral("tinymodels.timedOut"), program);
    }
    // Both streams are kept, errors first, because the text also explains a run that exits with 0
    // but leaves no file.
    const QString output =
        QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Error::make(QStringLiteral("tinymodels.failed"),
                           QStringLiteral("%1 %2 exited with %3: %4")
                               .arg(QFileInfo(program).fileName(), process.arguments().join(QLatin1Char(' ')))
                               .arg(process.exitCode())
                               .arg(output));
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return Error::make(QStringLiteral("tinymodels.noFile"), path + QStringLiteral(": ") + output);
    return path;
}

}  // namespace

Result<QString> generateTinyLlama(const QString &folder, const TinyLlamaOptions &options)
{
    // Unset or empty options add no argument, which leaves the choice to the generator's own
    // default.
    QStringList args;
    // Tests whether the optional is set, not whether the text is empty: an empty string still
    // passes --fixed-text.
    if (options.fixedText)
        args << QStringLiteral("--fixed-text") << *options.fixedText;
    if (!options.endToken.isEmpty())
        args << QStringLiteral("--end") << options.endToken;
    if (!options.chatTemplate.isEmpty())
        args << QStringLiteral("--template") << options.chatTemplate;
    if (!options.size.isEmpty())
        args << QStringLiteral("--size") << options.size;
    if (options.q8_0)
        args << QStringLiteral("--q8_0");
    // Zero and negative counts are both left out.
    if (options.heads > 0)
        args << QStringLiteral("--heads") << QString::number(options.heads);
    return runGenerator(QStringLiteral(PARLENDO_GEN_TINY_LLAMA), folder, options.fileName, args);
}

Result<QString> generateTinyWhisper(const QString &folder, const TinyWhisperOptions &options)
{
    QStringList args;
    if (options.fixedText)
        args << QStringLiteral("--fixed-text") << *options.fixedText;
    if (options.multilingual)
        args << QStringLiteral("--multilingual");
    if (!options.size.isEmpty())
        args << QStringLiteral("--size") << options.size;
    return runGenerator(QStringLiteral(PARLENDO_GEN_TINY_WHISPER), folder, options.fileName, args);
}

}  // namespace parlendo::test
