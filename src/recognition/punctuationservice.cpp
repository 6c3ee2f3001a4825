/*
 * Runs sherpa-onnx's punctuation model over finished texts on a worker thread. load() and
 * addPunctuation() each post a job to m_thread, and its outcome is queued back to the thread that
 * owns the object. addPunctuation() does not load anything itself: unless an earlier load()
 * succeeded, the text comes back as it was. The model lives in a shared pointer guarded by
 * m_mutex, and a job works on its own copy, so unload() can clear the member in the middle of a
 * text.
 */
#include "recognition/punctuationservice.h"

#include "core/log.h"
#include "core/paths.h"
#include "recognition/sherpa/sherpahandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <exception>
#include <string>

namespace parlendo {

namespace {

bool isTerminalMark(QChar c) { return QStringView(u"。？！.?!").contains(c); }

}  // namespace

PunctuationService::PunctuationService(QObject *parent) : QObject(parent), m_thread(QStringLiteral("Punctuation")) {}

PunctuationService::~PunctuationService() = default;

QString PunctuationService::modelDirectory()
{
    const QString path = AppPaths::dataDir() + QStringLiteral("/punctuation");
    QDir().mkpath(path);
    return path;
}

// Merely asking for the path creates the folder, because it goes through modelDirectory(); the
// same holds for isModelPresent() and deleteModel().
QString PunctuationService::modelFilePath() { return QDir(modelDirectory()).filePath(QStringLiteral("model.onnx")); }

bool PunctuationService::isModelPresent() const { return QFileInfo::exists(modelFilePath()); }

void PunctuationService::deleteModel() { QFile::remove(modelFilePath()); }

bool PunctuationService::isLoaded() const { return current() != nullptr; }

// Copying the pointer under the lock keeps the model alive for the caller even if unload() clears
// the member a moment later; whoever drops the last copy frees it.
auto PunctuationService::current() const -> Punctuation
{
    std::lock_guard lock(m_mutex);
    return m_punct;
}

void PunctuationService::load(std::function<void(Result<void>)> done)
{
    m_thread.post([this, done = std::move(done)] {
        const Result<void> outcome = loadNow();
        QMetaObject::invokeMethod(
            this, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

void PunctuationService::addPunctuation(const QString &text, std::function<void(QString)> done)
{
    // The text is captured by value because the caller's reference may be gone when the job runs.
    m_thread.post([this, text, done = std::move(done)] {
        QString result = punctuateNow(text);
        QMetaObject::invokeMethod(
            this, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
    });
}

void PunctuationService::unload()
{
    // Declared outside the locked block so that the model is freed after the mutex is released. If
    // punctuateNow() still holds a copy, the model is freed when that call returns.
    Punctuation released;
    {
        std::lock_guard lock(m_mutex);
        if (!m_punct)
            return;
        released = std::exchange(m_punct, nullptr);
    }
    printLine(QStringLiteral("🗑️ [Punctuation] 已卸载"));
}

// Worker thread.
Result<void> PunctuationService::loadNow()
{
    // A repeated load succeeds at once and keeps the model in use.
    if (isLoaded())
        return {};
    const QString path = modelFilePath();
    if (!QFile::exists(path))
        return Error::make(PunctuationError::kModelNotDownloaded, {},
                           QStringLiteral("标点恢复模型未下载，请在模型管理页下载"));
    printLine(QStringLiteral("🔤 [Punctuation] 加载模型"));

    // The config stores a bare pointer into this string, so the string has to live until the
    // create call returns.
    const std::string modelPath = path.toStdString();
    SherpaOnnxOfflinePunctuationConfig config{};
    config.model.ct_transformer = modelPath.c_str();
    config.model.num_threads = 2;
    config.model.debug = 0;
    config.model.provider = "cpu";

    const QString nullAnswer = QStringLiteral("SherpaOnnxCreateOfflinePunctuation 返回 nil");
    // Built once for both ways of failing. An exception adds its text to the detail alone, so the
    // message to show stays the same.
    const Error failed =
        Error::make(PunctuationError::kLoadFailed, nullAnswer, QStringLiteral("标点模型加载失败：") + nullAnswer);
    Punctuation punct;
    try {
        // A damaged model file makes the library throw through its C interface.
        punct = Punctuation(SherpaOnnxCreateOfflinePunctuation(&config), SherpaPunctuationFree());
    } catch (const std::exception &e) {
        Error thrown = failed;
        thrown.detail += QStringLiteral(" (") + QString::fromUtf8(e.what()) + QStringLiteral(")");
        return thrown;
    }
    if (!punct)
        return failed;
    {
        // The slow creation is already over here; the lock covers just the assignment, so
        // isLoaded() on the GUI thread does not wait for a load.
        std::lock_guard lock(m_mutex);
        m_punct = punct;
    }
    printLine(QStringLiteral("✅ [Punctuation] 加载完成"));
    return {};
}

// Worker thread.
QString PunctuationService::punctuateNow(const QString &text)
{
    const Punctuation punct = current();
    printLine(QStringLiteral("🔤 [Punct] addPunctuation 调用, isLoaded=") + boolText(punct != nullptr)
              + QStringLiteral(", ptr=") + boolText(punct != nullptr));
    if (!punct) {
        printLine(QStringLiteral("🔤 [Punct] ❌ 跳过: 模型未加载"));
        return text;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        printLine(QStringLiteral("🔤 [Punct] ❌ 跳过: 文本为空"));
        return text;
    }
    // A text that ends in a terminal mark counts as punctuated: "你好。" is returned untouched, while
    // "你好，" goes to the model. back() needs a non-empty string, which the test above ensures.
    if (isTerminalMark(trimmed.back())) {
        printLine(QStringLiteral("🔤 [Punct] ⏭ 跳过: 已含终结标点 '") + trimmed.back() + QStringLiteral("'"));
        return text;
    }
    printLine(QStringLiteral("🔤 [Punct] 输入: '") + text + QStringLiteral("'"));

    // The model sees the text as given, surrounding blanks included.
    const QByteArray input = text.toUtf8();
    SherpaPunctuatedTextPtr answer;
    try {
        answer.reset(SherpaOfflinePunctuationAddPunct(punct.get(), input.constData()));
    } catch (const std::exception &e) {
        printLine(QStringLiteral("🔤 [Punct] ❌ SherpaOfflinePunctuationAddPunct 异常: ") + QString::fromUtf8(e.what()));
        return text;
    }
    if (!answer) {
        printLine(QStringLiteral("🔤 [Punct] ❌ SherpaOfflinePunctuationAddPunct 返回 nil"));
        return text;
    }
    const QString output = QString::fromUtf8(answer.get()).trimmed();
    printLine(QStringLiteral("🔤 [Punct] sherpa 输出: '") + output + QStringLiteral("'"));
    const QString collapsed = collapseDoubledMarks(output);
    // An empty model output falls back to the given text, so words are never replaced by nothing.
    const QString result = collapsed.isEmpty() ? text : collapsed;
    printLine(QStringLiteral("🔤 [Punct] 最终结果: '") + result + QStringLiteral("' (changed=")
              + boolText(result != text) + QStringLiteral(")"));
    return result;
}

QString PunctuationService::collapseDoubledMarks(QString text)
{
    for (const QChar mark : QStringView(u"。，？！.,?!")) {
        const QString pair(2, mark);
        // One pass is not enough for longer runs: "。。。" becomes "。。" in the first pass and "。" in
        // the second. "？！" contains no equal pair and stays.
        while (text.contains(pair))
            text.replace(pair, QString(mark));
    }
    return text;
}

}  // namespace parlendo
