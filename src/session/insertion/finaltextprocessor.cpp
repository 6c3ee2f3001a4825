/*
 * Passes a recognised text along a chain of continuations: each step receives the next one as a
 * callback, so it may answer at once or much later without the chain changing. The flag
 * isProcessingFinalCommit, kept in the session's text state, spans the whole chain: it is set
 * before punctuation and cleared when the inserter reports back. A step that cannot improve the
 * text hands on what it got. Since every entry point except saveClipboard() uses the session,
 * attach() has to come first.
 */
#include "session/insertion/finaltextprocessor.h"

#include "correction/textcorrector.h"
#include "recognition/punctuationrestorer.h"
#include "session/context/overlayindicatorrouter.h"
#include "session/context/sessiondiagnostics.h"
#include "session/insertion/finaltextsettings.h"
#include "session/insertion/focusreconciliation.h"
#include "session/insertion/textinserter.h"

#include <QPointer>

namespace parlendo {

namespace {

const QString kSentenceEnds = QStringLiteral("。！？!?");
const QString kKeyTrim = QStringLiteral("。！？!?；;，,");

// Cuts after each end mark and keeps the mark with its sentence: "你好。再见" gives "你好。" and "再见". The
// ASCII full stop is no end mark, so "3.14" stays whole. Blank pieces are left out.
QStringList sentencesOf(const QString &text)
{
    QStringList sentences;
    QString buffer;
    for (const QString &character : graphemeClusters(text)) {
        buffer += character;
        // A user-perceived character can span several UTF-16 units; only a single unit can be one
        // of the marks.
        if (character.size() == 1 && kSentenceEnds.contains(character.at(0))) {
            const QString sentence = buffer.trimmed();
            if (!sentence.isEmpty())
                sentences << sentence;
            buffer.clear();
        }
    }
    const QString rest = buffer.trimmed();
    if (!rest.isEmpty())
        sentences << rest;
    return sentences;
}

// Strips marks from both ends so that sentences can be compared by their words: "你好！" and "你好。"
// both become "你好". A sentence of marks alone becomes empty.
QString normalizedSentenceKey(const QString &sentence)
{
    QString key = sentence.trimmed();
    qsizetype start = 0;
    qsizetype end = key.size();
    while (start < end && kKeyTrim.contains(key.at(start)))
        ++start;
    while (end > start && kKeyTrim.contains(key.at(end - 1)))
        --end;
    return key.mid(start, end - start);
}

// The provider as its enumeration case is spelt, as the punctuation log line shows it.
QString caseName(ASRProviderType provider)
{
    switch (provider) {
    case ASRProviderType::apple:
        return QStringLiteral("apple");
    case ASRProviderType::whisperLocal:
        return QStringLiteral("whisperLocal");
    case ASRProviderType::senseVoice:
        return QStringLiteral("senseVoice");
    case ASRProviderType::paraformer:
        return QStringLiteral("paraformer");
    case ASRProviderType::qwen3ASR:
        return QStringLiteral("qwen3ASR");
    }
    return {};
}

QString errorDescription(const Error &error)
{
    // The first non-empty text wins, from message through detail to the bare code.
    return !error.message.isEmpty() ? error.message : !error.detail.isEmpty() ? error.detail : error.code;
}

}  // namespace

QString removeASRRepetition(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QStringList chars = graphemeClusters(trimmed);
    // Short doublings are ordinary words: "谢谢" has two characters and must stay as it is.
    if (chars.size() < 4)
        return text;
    // "你好你好" has four characters with equal halves and becomes "你好". Counting whole characters
    // keeps the cut from splitting one.
    if (chars.size() % 2 == 0) {
        const QString first = chars.mid(0, chars.size() / 2).join(QString());
        if (first == chars.mid(chars.size() / 2).join(QString()))
            return first;
    }
    const QStringList sentences = sentencesOf(trimmed);
    if (sentences.size() != 2)
        return text;
    const QString key = normalizedSentenceKey(sentences.at(0));
    // For "你好吗？你好吗。" the halves differ in their last mark, but both keys are "你好吗", so "你好吗？" is
    // kept. Empty keys are excluded, or two sentences made of marks alone would count as a
    // repetition.
    if (!key.isEmpty() && key == normalizedSentenceKey(sentences.at(1)))
        return sentences.at(0);
    return text;
}

FinalTextProcessor::FinalTextProcessor(FinalTextServices services) : m_services(services) {}

FinalTextProcessor::~FinalTextProcessor() = default;

void FinalTextProcessor::saveClipboard() { m_services.inserter.saveClipboard(); }

void FinalTextProcessor::process(quint64, const QString &text)
{
    commitFinalWithCorrection(text, m_controller->currentScene());
}

void FinalTextProcessor::commitSpeechFinal(const QString &text)
{
    // The clean-up runs also when a guard refuses the text, and may run long after this call,
    // hence the guarded pointer to the session.
    QPointer<SessionContext> controller = m_controller;
    commitFinalWithCorrection(text, m_controller->currentScene(), [controller] {
        if (controller)
            controller->cleanupRecognition();
    });
}

void FinalTextProcessor::commitFinalWithCorrection(const QString &text, SceneType scene, std::function<void()> done)
{
    if (!done)
        done = [] {};
    SessionContext &c = *m_controller;
    const QString deduped = removeASRRepetition(text);
    c.dupTrace(QStringLiteral("commitFinalWithCorrection 进入 raw=") + logPreview(text) + QStringLiteral(" isProc=")
               + boolText(c.text().isProcessingFinalCommit) + QStringLiteral(" state=") + rawValue(c.state()));
    c.dupDebug(QStringLiteral("commitFinalWithCorrection/raw=") + logPreview(text) + QStringLiteral(" deduped=")
               + logPreview(deduped));
    // Stops a final text that arrives when the session is not finalizing, such as a repeated
    // callback after the commit. `done` still runs, so the caller's clean-up is not skipped.
    if (c.state() != VoiceSessionState::finalizing) {
        c.dupTrace(QStringLiteral("commitFinalWithCorrection 跳过 state≠finalizing"));
        c.log(QStringLiteral("commit: 跳过重复的终稿回调 (state=") + rawValue(c.state()) + QStringLiteral(")"));
        done();
        return;
    }
    // The state stays finalizing while punctuation and correction are pending, so the state check
    // alone would let a second text through. The refused caller's `done` runs at once, without
    // waiting for the first text.
    if (c.text().isProcessingFinalCommit) {
        c.dupTrace(QStringLiteral("commitFinalWithCorrection 跳过 已在处理中"));
        c.log(QStringLiteral("commit: 已有终稿在处理中，忽略并发回调"));
        done();
        return;
    }
    // Has to be set before punctuate(), which may run the rest of the chain before it returns.
    c.text().isProcessingFinalCommit = true;
    punctuate(deduped, [this, scene, done = std::move(done)](const QString &punctuated) mutable {
        correctAndCommit(punctuated, scene, std::move(done));
    });
}

void FinalTextProcessor::punctuate(const QString &deduped, std::function<void(QString)> next)
{
    SessionContext &c = *m_controller;
    const bool enabled = m_services.settings.punctuationEnabled();
    const bool modelReady = m_services.punctuation.isModelPresent();
    c.log(QStringLiteral("punct: enabled=") + boolText(enabled) + QStringLiteral(" modelReady=") + boolText(modelReady)
          + QStringLiteral(" provider=") + caseName(m_services.settings.provider()));
    if (!enabled || !modelReady) {
        c.log(QStringLiteral("punct: 跳过标点恢复"));
        next(deduped);
        return;
    }
    c.log(QStringLiteral("punct: 开始标点恢复, 输入: '") + deduped + QStringLiteral("'"));
    LifetimeGuard::Watch alive = m_lifetime.watch();
    m_services.punctuation.load([this, alive, deduped, next = std::move(next)](Result<void> loaded) mutable {
        // The model may finish loading after this object is gone; nothing of it may be touched
        // then. The chain ends here and `done` is not called.
        if (alive.expired())
            return;
        if (!loaded) {
            m_controller->log(QStringLiteral("punct: 加载失败 ") + errorDescription(loaded.error()));
            // A model that fails to load costs only the punctuation; the text still goes on to
            // correction.
            next(deduped);
            return;
        }
        m_services.punctuation.addPunctuation(deduped, [this, alive, deduped, next = std::move(next)](QString p) {
            if (alive.expired())
                return;
            m_controller->log(QStringLiteral("punct: 结果: '") + p + QStringLiteral("' (changed=")
                              + boolText(p != deduped) + QStringLiteral(")"));
            next(p);
        });
    });
}

void FinalTextProcessor::correctAndCommit(const QString &text, SceneType scene, std::function<void()> done)
{
    SessionContext &c = *m_controller;
    if (c.shouldShowFloatingIndicator())
        m_services.indicators.setPhase(FloatingIndicatorPhase::optimizing);
    QPointer<SessionContext> controller = m_controller;
    // The corrector keeps this callback and may log late, so it holds the session weakly and not
    // `this`.
    auto log = [controller](const QString &line) {
        if (controller)
            controller->log(line);
    };
    LifetimeGuard::Watch alive = m_lifetime.watch();
    m_services.corrector.correct(
        text, c.currentSessionMode(), scene, std::nullopt, log,
        [this, alive, text, done = std::move(done)](QString corrected) {
            if (alive.expired())
                return;
            SessionContext &c = *m_controller;
            const bool changed = corrected != text;
            c.dupTrace(QStringLiteral("commitFinalWithCorrection 纠错返回 ") + logPreview(corrected)
                       + QStringLiteral(" changed=") + boolText(changed));
            if (changed)
                c.log(QStringLiteral("correction: '") + text + QStringLiteral("' → '") + corrected
                      + QStringLiteral("'"));
            // The final text is reported before the insertion starts, so listeners get it even if
            // the inserter then has to fall back to the clipboard. The empty interim text that
            // follows replaces the last partial one.
            c.reportFinal(corrected);
            c.reportInterim(QString());
            QPointer<SessionContext> controller = m_controller;
            // The flag is cleared before `done` runs, so `done` may already commit another text.
            // `done` runs even when the session no longer exists.
            m_services.inserter.commitFinal(corrected, [controller, done] {
                if (controller) {
                    controller->dupTrace(QStringLiteral("commitFinalWithCorrection 结束（已调 commitFinal）"));
                    controller->text().isProcessingFinalCommit = false;
                }
                done();
            });
        });
}

void FinalTextProcessor::handleInterim(const QString &text)
{
    SessionContext &c = *m_controller;
    c.reportInterim(text);
    // The first words heard move an armed session on to recording; in any other state the text
    // leaves the state alone.
    if (c.state() == VoiceSessionState::armed)
        c.setState(VoiceSessionState::recording);
    if (c.shouldShowFloatingIndicator())
        m_services.indicators.setPhase(FloatingIndicatorPhase::recording);
    m_services.inserter.injectInterim(text);
}

}  // namespace parlendo
