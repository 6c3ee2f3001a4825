/*
 * Runs corrections, translations and scene classifications on one current back end and falls back
 * to the original text or the general scene when that fails. A request picks a back end by which
 * model files are present, makes it current with hold(), and wraps its completion in tracked(),
 * which counts running requests. That count decides when a back end may be unloaded: a replaced
 * one that is still busy waits in m_retired, and an idle one is unloaded by a timer that
 * successful use restarts through touch(). Answers that need no model are queued, so the caller's
 * completion does not run inside its own call.
 */
#include "correction/textcorrectionservice.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "correction/correctionerror.h"
#include "correction/correctionmodelstorage.h"
#include "correction/scenename.h"
#include "correction/textnormalizer.h"
#include "settings/asrsettings.h"
#include "settings/recognitionlanguage.h"

#include <QPointer>

namespace parlendo {

namespace {

QString modeName(SessionMode mode)
{
    switch (mode) {
    case SessionMode::translate:
        return QStringLiteral("translate");
    case SessionMode::rewrite:
        return QStringLiteral("rewrite");
    case SessionMode::transcribe:
        break;
    }
    return QStringLiteral("transcribe");
}

// The task word of the start and download lines.
QString taskWord(SessionMode mode)
{
    switch (mode) {
    case SessionMode::translate:
        return QStringLiteral("翻译");
    case SessionMode::rewrite:
        return QStringLiteral("改写");
    case SessionMode::transcribe:
        break;
    }
    return QStringLiteral("纠错");
}

// Text going from 12 to 9 characters gives "-3", whose sign comes from QString::number; 9 to 12
// gives "+3".
QString signedDifference(qsizetype diff)
{
    if (diff == 0)
        return QStringLiteral("±0");
    return diff > 0 ? QStringLiteral("+%1").arg(diff) : QString::number(diff);
}

// A correction error describes itself; another error gives its message, or its log text when the
// message is empty, so a failure line does not end up blank.
QString describe(const Error &error)
{
    if (const std::optional<CorrectionError> correctionError = CorrectionError::fromError(error))
        return correctionError->errorDescription();
    return error.message.isEmpty() ? error.logText() : error.message;
}

}  // namespace

// What chooseBackend() decided. A switch line is set only together with a type, and then that type
// differs from the configured one.
struct TextCorrectionService::Choice {
    std::optional<CorrectionBackend> type;  // nothing: no model to use
    QString switchLine;                     // logged by correct() when the runtime was switched
};

// The checks run at each question, so a model downloaded later is noticed without building a new
// service. Whether the MLX runtime is available is fixed here: without it an MLX model counts as
// absent, even with its files on disk.
TextCorrectionService::ModelPresence TextCorrectionService::storagePresence(bool mlxRuntimeAvailable)
{
    ModelPresence presence;
    presence.gguf = [](const QString &id) { return isGGUFModelDownloaded(id); };
    presence.mlx = [mlxRuntimeAvailable](const QString &id) { return mlxRuntimeAvailable && isMLXModelDownloaded(id); };
    return presence;
}

// No back end is made here; the first hold() asks the factory for one.
TextCorrectionService::TextCorrectionService(const ASRSettings &settings, Scheduler &scheduler, BackendFactory factory,
                                             ModelPresence presence, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_scheduler(scheduler),
      m_factory(std::move(factory)),
      m_presence(std::move(presence))
{}

// A timer id of 0 means that no unload is scheduled.
TextCorrectionService::~TextCorrectionService()
{
    if (m_unloadTimer)
        m_scheduler.cancel(m_unloadTimer);
}

// Openings that show the model is talking to the user instead of correcting the text; accept()
// tests them for transcriptions. Punctuation is part of an entry, so "Sure," does not catch "Sure
// enough". A match only costs the correction, since the dictated text is kept.
const QStringList &TextCorrectionService::chattyPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("好的，"),
        QStringLiteral("好的,"),
        QStringLiteral("当然，"),
        QStringLiteral("当然,"),
        QStringLiteral("以下是"),
        QStringLiteral("请提供"),
        QStringLiteral("我将"),
        QStringLiteral("我来"),
        QStringLiteral("没问题"),
        QStringLiteral("Sure,"),
        QStringLiteral("Sure!"),
        QStringLiteral("Of course"),
        QStringLiteral("Here is"),
        QStringLiteral("Here's"),
        QStringLiteral("I will"),
        QStringLiteral("I'll"),
        QStringLiteral("I can"),
        QStringLiteral("Let me"),
        QStringLiteral("Certainly"),
        QStringLiteral("No problem"),
        QStringLiteral("Absolutely"),
        QStringLiteral("はい、"),
        QStringLiteral("もちろん"),
        QStringLiteral("承知しました"),
        QStringLiteral("かしこまりました"),
        QStringLiteral("了解しました"),
        QStringLiteral("네,"),
        QStringLiteral("물론"),
        QStringLiteral("알겠습니다"),
        QStringLiteral("Bien sûr"),
        QStringLiteral("Bien sur"),
        QStringLiteral("D'accord"),
        QStringLiteral("Voici"),
        QStringLiteral("Natürlich"),
        QStringLiteral("Naturlich"),
        QStringLiteral("Selbstverständlich"),
        QStringLiteral("Hier ist"),
        QStringLiteral("Por supuesto"),
        QStringLiteral("Claro,"),
        QStringLiteral("Aquí está"),
        QStringLiteral("Aqui esta"),
    };
    return prefixes;
}

QString TextCorrectionService::languageCode() const
{
    return RecognitionLanguage::find(m_settings.language()).whisperCode;
}

// Measured on the scheduler's clock, the same one that the callers take their start time from.
double TextCorrectionService::secondsSince(Scheduler::Clock::time_point start) const
{
    return std::chrono::duration<double>(m_scheduler.now() - start).count();
}

// Queues the answer on this object's event loop. Qt drops a queued call whose context object has
// been destroyed, so an answer still waiting when the service goes away is not delivered.
void TextCorrectionService::answerLater(std::function<void()> answer)
{
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

TextCorrectionService::Choice TextCorrectionService::chooseBackend(CorrectionBackend configured,
                                                                   const QString &modelId) const
{
    const bool gguf = m_presence.gguf(modelId);
    const bool mlx = m_presence.mlx(modelId);
    switch (configured) {
    case CorrectionBackend::appleMlx:
        if (!mlx && gguf)
            return {CorrectionBackend::llamaCpp,
                    QStringLiteral("⚠️ MLX 模型不存在，自动切换到 llama.cpp")};
        // Also reached when neither kind has the model: the configured type is kept, and it is
        // left to the back end to fail.
        return {configured, {}};
    case CorrectionBackend::llamaCpp:
        if (!gguf && mlx)
            return {CorrectionBackend::appleMlx,
                    QStringLiteral("⚠️ GGUF 模型不存在，自动切换到 Apple MLX")};
        return {configured, {}};
    case CorrectionBackend::disabled:
        break;
    }
    // With correction disabled a translation or rewrite still needs a model, so whichever is
    // present is used, GGUF before MLX. With neither, the empty choice tells the caller to give
    // up.
    if (gguf)
        return {CorrectionBackend::llamaCpp, {}};
    if (mlx)
        return {CorrectionBackend::appleMlx, {}};
    return {};
}

// Makes the back end for this type and model the current one, reusing it when both are unchanged.
// m_held is empty afterwards if the factory made none, so callers that go on to use it must test
// it.
void TextCorrectionService::hold(CorrectionBackend type, const QString &modelId)
{
    // A back end whose model onIdle() unloaded is still held and matches here. After a failed
    // creation m_held is empty, so the same request asks the factory again.
    if (m_held && m_backendType == type && m_modelId == modelId)
        return;
    if (m_held) {
        // Unloading now would cancel what another request still waits for.
        if (m_held->inFlight > 0)
            m_retired.push_back(std::move(m_held));
        else
            m_held->backend->unloadModel();
        m_held.reset();
    }
    if (std::unique_ptr<CorrectionBackendProtocol> backend = m_factory(type, modelId))
        m_held = std::make_shared<HeldBackend>(HeldBackend{std::move(backend), 0});
    m_backendType = type;
    m_modelId = modelId;
}

// Counts one request on the current back end and returns the completion to hand to it. m_held must
// be set, and the wrapper must be called once per request, since each call takes one off the
// count.
CorrectionBackendProtocol::TextCompletion TextCorrectionService::tracked(CorrectionBackendProtocol::TextCompletion done)
{
    ++m_held->inFlight;
    // Weak: the completion is kept by the back end itself.
    return [self = QPointer(this), weak = std::weak_ptr<HeldBackend>(m_held),
            done = std::move(done)](Result<QString> result) {
        // The count goes down before the caller hears the result, so a new request made from
        // inside done sees the back end as free.
        const std::shared_ptr<HeldBackend> held = weak.lock();
        if (held)
            --held->inFlight;
        // With the service gone the caller's completion is dropped, as it may refer to the
        // service.
        if (!self)
            return;
        done(std::move(result));
        // The service is tested again because done may have destroyed it. A back end that is no
        // longer m_held was replaced while it worked, and this was its last request, so it can go.
        if (self && held && held->inFlight == 0 && held != self->m_held)
            self->release(held);
    };
}

void TextCorrectionService::release(const std::shared_ptr<HeldBackend> &retired)
{
    // Later: the back end is still inside the call that answered.
    answerLater([this, weak = std::weak_ptr<HeldBackend>(retired)] {
        // Empty when done itself replaced the back end: hold() then saw no request in flight,
        // unloaded it and let it go before this queued step ran.
        const std::shared_ptr<HeldBackend> held = weak.lock();
        if (!held || held->inFlight > 0)
            return;
        // Takes it off the retired list first; the local pointer keeps it alive through the unload
        // and destroys it at the end of the scope.
        std::erase(m_retired, held);
        held->backend->unloadModel();
    });
}

// Puts a limit on one request without answering early: when the time is up it marks the race and,
// if asked to, cancels the generation, but done still waits for the back end's own answer. The
// caller therefore gets one result, and the back end has stopped by then.
void TextCorrectionService::withTimeout(double seconds, bool cancelOnTimeout,
                                        std::function<void(CorrectionBackendProtocol::TextCompletion)> start,
                                        CorrectionBackendProtocol::TextCompletion done)
{
    // Shared by the timer and the completion, because either can outlive this call.
    struct Race {
        bool finished = false;
        bool timedOut = false;
        Scheduler::TaskId timer = 0;
    };
    auto race = std::make_shared<Race>();
    // The back end this call runs on, even once another has replaced it.
    const std::weak_ptr<HeldBackend> target = m_held;
    // Posted before start(), so an answer that arrives inside start() finds a timer to cancel. The
    // task captures no pointer to the service, so it may still fire after the service has been
    // destroyed.
    race->timer =
        m_scheduler.postAfter(std::chrono::milliseconds(qint64(seconds * 1000)), [race, target, cancelOnTimeout] {
            if (race->finished)
                return;
            race->timedOut = true;
            // The answer still waits for the back end: it comes once the generation has stopped.
            if (const std::shared_ptr<HeldBackend> held = target.lock(); held && cancelOnTimeout)
                held->backend->cancelGeneration();
        });
    start([this, race, seconds, done = std::move(done)](Result<QString> result) {
        race->finished = true;
        m_scheduler.cancel(race->timer);
        // Once the limit has passed, even a successful late result is replaced by the time-out
        // error, so the caller falls back the same way whatever the back end managed to finish.
        if (race->timedOut)
            return done(CorrectionError::timeout(seconds).toError());
        done(std::move(result));
    });
}

// Passes the text through a row of exits that need no model before it touches a back end:
// correction disabled, blank text, a scene that skips the model, no model present. After that a
// translation runs without a limit, and the other two modes run under withTimeout(). Failures are
// logged and answered with the dictated text, so the caller has no error to handle.
void TextCorrectionService::correct(const QString &text, SessionMode mode, SceneType scene,
                                    const std::optional<QString> &sourceText, Log log, TextCorrector::Completion done)
{
    // Two log levels: logOnly writes to the caller's log if it gave one, while say also prints the
    // line.
    const auto logOnly = [log](const QString &line) {
        if (log)
            log(line);
    };
    const auto say = [log](const QString &line) {
        printLine(line);
        if (log)
            log(line);
    };
    const auto answer = [this, done](const QString &result) { answerLater([done, result] { done(result); }); };

    const CorrectionBackend configured = m_settings.correctionBackend();
    logOnly(QStringLiteral("📋 [纠错入口] mode=%1 backend=%2 text='%3'")
                .arg(modeName(mode), rawValue(configured), graphemePrefix(text, 50)));
    // Only transcription is skipped; a translation or rewrite was asked for explicitly and goes on
    // to look for a model.
    if (configured == CorrectionBackend::disabled && mode == SessionMode::transcribe) {
        logOnly(QStringLiteral("⏭️ [纠错] 跳过：纠错关闭且为转录模式"));
        return answer(text);
    }
    // The text goes back as it came, including its white space.
    if (text.trimmed().isEmpty()) {
        logOnly(QStringLiteral("⏭️ [纠错] 跳过：空文本"));
        return answer(text);
    }
    if (mode == SessionMode::transcribe && m_settings.sceneAwarenessEnabled()
        && (scene == SceneType::chat || scene == SceneType::coding)) {
        say(scene == SceneType::chat
                ? QStringLiteral("⏭️ [纠错] chat 场景跳过 LLM（保留口语原文）")
                : QStringLiteral("⏭️ [纠错] coding 场景跳过 LLM（避免干扰代码）"));
        // The text serves as both original and candidate, so the normaliser's rules for the scene
        // still apply although no model ran.
        return answer(normalizeCorrectedText(text, text, scene));
    }

    const QString modelId = m_settings.correctionModelId();
    // Without scene awareness the prompt is not shaped by the application; the normaliser still
    // keeps what is bound for code as dictated.
    const SceneType promptScene = m_settings.sceneAwarenessEnabled() ? scene : SceneType::general;
    CorrectionRequest request{text, languageCode(), mode, promptScene, sourceText};
    logOnly(
        QStringLiteral("🔍 [模型探测] modelId=%1 gguf=%2 mlx=%3 configured=%4")
            .arg(modelId, boolText(m_presence.gguf(modelId)), boolText(m_presence.mlx(modelId)), rawValue(configured)));
    const Choice choice = chooseBackend(configured, modelId);
    if (!choice.switchLine.isEmpty())
        logOnly(choice.switchLine);
    if (!choice.type) {
        say(QStringLiteral("⚠️ [%1] "
                           "需要下载优化模型才能使用。请在「模型管理」中下载一个优化模型。")
                .arg(taskWord(mode)));
        return answer(text);
    }
    hold(*choice.type, modelId);
    say(QStringLiteral("🚀 [%1] 开始 (%2, model=%3) 请求内容: '%4'")
            .arg(taskWord(mode), rawValue(*choice.type), modelId, text));
    const Scheduler::Clock::time_point started = m_scheduler.now();
    // The factory made no back end. Nothing was started, so there is no time to measure and the
    // line shows a fixed 0.00s.
    if (!m_held) {
        say(QStringLiteral("❌ [纠错] 失败 (耗时 0.00s): %1, 降级使用原文")
                .arg(CorrectionError::backendUnavailable(rawValue(*choice.type)).errorDescription()));
        return answer(normalizeCorrectedText(text, text, scene));
    }
    // Taken after hold(), which may have replaced the back end. The pointer is used only before
    // this call returns, because withTimeout() runs its start function at once.
    CorrectionBackendProtocol *backend = m_held->backend.get();

    // A translation bypasses accept(): its length and opening words naturally differ from the
    // source, so the checks there would reject good results.
    if (mode == SessionMode::translate) {
        backend->correct(
            request, tracked([this, text, started, say, done](Result<QString> result) {
                const QString elapsed = QString::number(secondsSince(started), 'f', 2);
                if (!result) {
                    say(QStringLiteral("❌ [翻译] 失败 (耗时 %1s): %2").arg(elapsed, describe(result.error())));
                    // A failure does not call touch(), so it does not extend the time the model
                    // stays loaded.
                    return done(text);
                }
                QString translated = result.value().trimmed();
                // An answer of nothing but white space counts as no translation, and the original
                // is used.
                if (translated.isEmpty())
                    translated = text;
                say(QStringLiteral("✅ [翻译] 完成 (耗时 %1s) -> '%2'").arg(elapsed, translated));
                touch();
                done(translated);
            }));
        return;
    }

    const double limit = mode == SessionMode::rewrite ? kRewriteLimit : kTranscribeLimit;
    withTimeout(
        limit, true,
        [backend, request, this](auto finished) { backend->correct(request, tracked(std::move(finished))); },
        [this, text, mode, scene, started, say, done](Result<QString> result) {
            const QString elapsed = QString::number(secondsSince(started), 'f', 2);
            if (!result) {
                say(QStringLiteral("❌ [纠错] 失败 (耗时 %1s): %2, 降级使用原文")
                        .arg(elapsed, describe(result.error())));
                // The fallback is normalised too, so the user gets the same treatment of the text
                // whether or not the model answered; the line below appears only when that changed
                // something.
                const QString fallback = normalizeCorrectedText(text, text, scene);
                if (fallback != text)
                    say(QStringLiteral("🧩 [纠错后处理] '%1' -> '%2'").arg(text, fallback));
                return done(fallback);
            }
            done(accept(text, result.value(), mode, scene, elapsed, say));
        });
}

// The acceptance steps of a transcribe or rewrite answer.
QString TextCorrectionService::accept(const QString &text, const QString &answer, SessionMode mode, SceneType scene,
                                      const QString &elapsed, const std::function<void(const QString &)> &say)
{
    // An empty answer becomes the original text, which makes both lengths equal and lets it pass
    // the length test below.
    QString candidate = answer.trimmed();
    if (candidate.isEmpty())
        candidate = text;
    // Counted in grapheme clusters, so an emoji built from several code points is one character on
    // both sides.
    const qsizetype in = graphemeCount(text);
    const qsizetype out = graphemeCount(candidate);
    say(QStringLiteral("🔍 [纠错对比] 输入=%1字 输出=%2字 (%3) | 原文: '%4' | 模型输出: '%5'")
            .arg(in)
            .arg(out)
            .arg(signedDifference(out - in), text, candidate));
    // A rewrite may open differently or be much shorter by intent, so these two checks apply to
    // transcription alone.
    if (mode == SessionMode::transcribe) {
        const QString lowered = candidate.toLower();
        for (const QString &prefix : chattyPrefixes()) {
            // The second test ignores case, so "SURE," is caught by the entry "Sure,".
            if (candidate.startsWith(prefix) || lowered.startsWith(prefix.toLower())) {
                say(QStringLiteral("⚠️ [纠错] 模型在对话而非纠错（前缀检测），保留原文"));
                // The answer is rejected, but the model did run, so this still counts as a use for
                // the unload timer.
                touch();
                return normalizeCorrectedText(text, text, scene);
            }
        }
        // From 100 characters, 69 give 0.69 and are rejected, while 70 give 0.70 and pass. An
        // answer as long as the input or longer is not tested at all.
        if (out < in && double(out) / double(std::max<qsizetype>(in, 1)) < 0.7) {
            say(QStringLiteral(
                    "⚠️ [纠错] 可能内容丢失：输出(%1字)比输入(%2字)短超过30%，保留原文")
                    .arg(out)
                    .arg(in));
            touch();
            return normalizeCorrectedText(text, text, scene);
        }
    }
    // The normaliser sees the dictated text beside the candidate, so it can compare the two.
    const QString final = normalizeCorrectedText(text, candidate, scene);
    if (final != candidate)
        say(QStringLiteral("🧩 [纠错后处理] '%1' -> '%2'").arg(candidate, final));
    say(QStringLiteral("✅ [纠错] 完成 (耗时 %1s) -> '%2'").arg(elapsed, final));
    touch();
    return final;
}

// Like a translation in correct(), but the text also reaches onChunk while it is generated. The
// chunks come straight from the back end; the text given to done is trimmed, or is the original
// after a failure, so the caller should take done's text as the final one.
void TextCorrectionService::translateStream(const QString &text, ChunkHandler onChunk, TextCompletion done)
{
    if (text.trimmed().isEmpty())
        return answerLater([done, text] { done(text); });
    const QString modelId = m_settings.correctionModelId();
    const Choice choice = chooseBackend(m_settings.correctionBackend(), modelId);
    if (!choice.type)
        return answerLater([done, text] { done(text); });
    hold(*choice.type, modelId);
    printLine(QStringLiteral("🚀 [翻译/流式] 开始 (%1, model=%2)").arg(rawValue(*choice.type), modelId));
    const Scheduler::Clock::time_point started = m_scheduler.now();
    // Tested after the start line is printed; here the original text is answered without a failure
    // line.
    if (!m_held)
        return answerLater([done, text] { done(text); });

    const CorrectionRequest request{text, languageCode(), SessionMode::translate, SceneType::general, std::nullopt};
    m_held->backend->correctStreaming(
        request, std::move(onChunk), tracked([this, text, started, done](Result<QString> result) {
            const QString elapsed = QString::number(secondsSince(started), 'f', 2);
            if (!result) {
                printLine(QStringLiteral("❌ [翻译/流式] 失败 (耗时 %1s): %2").arg(elapsed, describe(result.error())));
                return done(text);
            }
            QString translated = result.value().trimmed();
            if (translated.isEmpty())
                translated = text;
            printLine(QStringLiteral("✅ [翻译/流式] 完成 (耗时 %1s)").arg(elapsed));
            touch();
            done(translated);
        }));
}

// Turns each way of failing into general: correction disabled, a blank name, no model, no back
// end, an error or a time-out. Unlike a translation, it does not use a model that is present while
// correction is disabled.
void TextCorrectionService::classifyScene(const QString &appName, SceneClassifier::Completion done)
{
    const CorrectionBackend configured = m_settings.correctionBackend();
    if (configured == CorrectionBackend::disabled || appName.trimmed().isEmpty())
        return answerLater([done] { done(SceneType::general); });
    // The same choice as a correction's, so a classification never swaps the back end under it.
    const QString modelId = m_settings.correctionModelId();
    const Choice choice = chooseBackend(configured, modelId);
    if (!choice.type)
        return answerLater([done] { done(SceneType::general); });
    hold(*choice.type, modelId);
    if (!m_held)
        return answerLater([done] { done(SceneType::general); });

    CorrectionBackendProtocol *backend = m_held->backend.get();
    // A classification is at most 16 tokens and cannot be told apart from the correction that
    // cancelGeneration() would stop, so its time-out only waits for it.
    withTimeout(
        kClassifyLimit, false,
        [this, backend, appName](auto finished) { backend->classifyScene(appName, tracked(std::move(finished))); },
        [this, appName, done](Result<QString> result) {
            // A time-out arrives here as an error too, after the generation has ended, even if
            // that generation produced a word.
            if (!result) {
                printLine(
                    QStringLiteral("⚠️ [场景分类] 失败 '%1': %2").arg(appName, describe(result.error())));
                return done(SceneType::general);
            }
            // The model's answer is free text; the raw form is logged beside the parsed scene so
            // that the two can be compared.
            const SceneType scene = parseSceneType(result.value());
            printLine(
                QStringLiteral("🔍 [场景分类] '%1' → %2 (raw: '%3')").arg(appName, sceneName(scene), result.value()));
            touch();
            done(scene);
        });
}

// Gets the model ready ahead of the first request and does nothing while correction is disabled,
// although a translation could still load a model on demand.
void TextCorrectionService::warmup()
{
    const CorrectionBackend configured = m_settings.correctionBackend();
    if (configured == CorrectionBackend::disabled)
        return;
    const QString modelId = m_settings.correctionModelId();
    const Choice choice = chooseBackend(configured, modelId);
    if (!choice.type)
        return;
    hold(*choice.type, modelId);
    // Prepared for a dictation under the current settings, so the first one after launch does not
    // decode the fixed part of its prompt.
    const CorrectionRequest likely{QString(), languageCode(), SessionMode::transcribe, SceneType::general,
                                   std::nullopt};
    // The result is ignored. The warm-up is not wrapped in tracked(), so it does not count as a
    // request in flight, and a hold() for another model may unload this back end at once.
    if (m_held)
        m_held->backend->warmUp(likely, [](Result<void>) {});
}

// Reaches the current back end only; a retired one runs its last requests to their end.
void TextCorrectionService::cancelGeneration()
{
    if (m_held)
        m_held->backend->cancelGeneration();
}

// Unloads at once, without looking at the requests in flight, and lets the back end go, so the
// next request builds a new one. Retired back ends are left to release().
void TextCorrectionService::unload()
{
    if (m_held)
        m_held->backend->unloadModel();
    m_held.reset();
    if (m_unloadTimer)
        m_scheduler.cancel(m_unloadTimer);
    m_unloadTimer = 0;
}

// Restarts the idle countdown. The earlier timer is cancelled first, so at most one is pending and
// an old one cannot unload the model soon after a new use.
void TextCorrectionService::touch()
{
    m_lastUsedTime = m_scheduler.now();
    if (m_unloadTimer)
        m_scheduler.cancel(m_unloadTimer);
    m_unloadTimer = m_scheduler.postAfter(kAutoUnloadInterval, [self = QPointer(this)] {
        if (self)
            self->onIdle();
    });
}

void TextCorrectionService::onIdle()
{
    // This timer has fired, so its id is spent; keeping it would make touch() or the destructor
    // cancel a task that no longer exists.
    m_unloadTimer = 0;
    // A generation still running is a use: unloading now would cancel it.
    if (m_held && m_held->inFlight > 0) {
        // Waits another full interval and looks again, in case the running request ends without a
        // touch().
        m_unloadTimer = m_scheduler.postAfter(kAutoUnloadInterval, [self = QPointer(this)] {
            if (self)
                self->onIdle();
        });
        return;
    }
    // Only the model is unloaded. The back end stays in m_held, so the next request for the same
    // type and model reuses it without asking the factory.
    if (m_held)
        m_held->backend->unloadModel();
}

}  // namespace parlendo
