#include "correction/llamaworker.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "correction/correctionerror.h"
#include "correction/cpucontention.h"
#include "correction/streamchunker.h"
#include "correction/utf8piecedecoder.h"

#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace parlendo {

namespace {

constexpr uint32_t kContextLength = 1024;
constexpr uint32_t kBatchSize = 512;
constexpr int32_t kGpuLayers = 99;
constexpr int kCorrectionBudget = 512;
constexpr int kClassifyBudget = 16;
constexpr int kClassifyPromptCapacity = 512;
// llama_decode stopped by the abort callback; the micro-batches done before it stay in memory.
constexpr int32_t kDecodeAborted = 2;

std::atomic<int> g_heldModels{0};

// Loading and decoding chatter would bury our own lines; llama's warnings and errors still show.
void printWarnings(ggml_log_level level, const char *text, void *)
{
    if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

// Once per process and never freed: llama_backend_free releases process-wide tables that another
// back end still loading, or whisper, may be using.
void initLlamaBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(printWarnings, nullptr);
        llama_backend_init();
    });
}

int threadCount()
{
    const int processors = QThread::idealThreadCount();
    return processors >= 8 ? processors / 2 : 4;
}

Error inferenceFailed(const char *reason)
{
    return CorrectionError::inferenceFailed(QString::fromUtf8(reason)).toError();
}

// What llama_decode's return code says, for the log: the error the caller sees is the same for all.
QString decodeFailure(int32_t status)
{
    switch (status) {
    case 1:
        return QStringLiteral("KV 缓存已满");
    case 2:
        return QStringLiteral("已中止");
    case -1:
        return QStringLiteral("批次无效");
    default:
        return QStringLiteral("计算失败");
    }
}

Error decodeFailed(int32_t status, const char *reason)
{
    printLine(QStringLiteral("❌ [LlamaCpp] llama_decode 返回 %1（%2）").arg(status).arg(decodeFailure(status)));
    return inferenceFailed(reason);
}

Error cancelled()
{
    return Error::make(QString::fromLatin1(kCancelledErrorCode), QStringLiteral("generation cancelled"));
}

// The budget of a streamed translation: 4 tokens per input character plus 64, within [128, 4096].
int translationBudget(qsizetype inputCharacters)
{
    return int(std::clamp<qsizetype>(4 * inputCharacters + 64, 128, 4096));
}

LlamaSamplerPtr makeSampler(const LlamaGeneration &generation)
{
    LlamaSamplerPtr chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    if (generation.kind == LlamaGeneration::Kind::streaming && generation.mode == SessionMode::translate) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(64, 1.15f, 0.0f, 0.0f));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(40));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(0.9f, 1));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(0.3f));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(QRandomGenerator::system()->bounded(0xFFFFFFFFu)));
    } else {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_greedy());
    }
    return chain;
}

}  // namespace

LlamaWorker::~LlamaWorker() { unload(); }

void LlamaWorker::chooseThreads()
{
    const int processors = QThread::idealThreadCount();
    const int threads = m_fixedThreads.value_or(
        llamaThreadsFor(processors, threadCount(), CpuContentionGauge::machine().reading(processors, threadCount())));
    llama_set_n_threads(m_context.get(), threads, threads);
    m_lastThreads = threads;
}

int LlamaWorker::heldModelCount() { return g_heldModels.load(); }

Result<void> LlamaWorker::load(const QString &path)
{
    initLlamaBackend();
    unload();
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = kGpuLayers;
    modelParams.progress_callback = &LlamaWorker::keepLoading;
    modelParams.progress_callback_user_data = this;
    LlamaModelPtr model(llama_model_load_from_file(path.toLocal8Bit().constData(), modelParams));
    if (!model)
        return CorrectionError::backendUnavailable(QStringLiteral("llama_load_model_from_file 失败")).toError();

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = kContextLength;
    contextParams.n_batch = kBatchSize;
    contextParams.n_threads = threadCount();
    contextParams.n_threads_batch = threadCount();
    contextParams.type_k = GGML_TYPE_Q8_0;
    contextParams.type_v = GGML_TYPE_Q8_0;
    // A quantised value cache works only with flash attention.
    contextParams.flash_attn_type = LLAMA_FLASH_ATTN_TYPE_ENABLED;
    LlamaContextPtr context(llama_init_from_model(model.get(), contextParams));
    if (!context)
        return CorrectionError::backendUnavailable(QStringLiteral("llama_new_context_with_model 失败")).toError();
    llama_set_abort_callback(context.get(), &LlamaWorker::shouldAbort, this);

    m_tokenizer = std::make_unique<LlamaPromptTokenizer>(llama_model_get_vocab(model.get()));
    m_model = std::move(model);
    m_context = std::move(context);
    ++g_heldModels;
    return {};
}

bool LlamaWorker::unload()
{
    m_kept.clear();
    if (!m_model)
        return false;
    m_tokenizer.reset();
    m_context.reset();
    m_model.reset();
    --g_heldModels;
    return true;
}

bool LlamaWorker::shouldAbort(void *worker)
{
    const auto *self = static_cast<LlamaWorker *>(worker);
    const std::atomic<bool> *cancel = self->m_activeCancel.load();
    return self->m_aborted.load() || (cancel && cancel->load());
}

bool LlamaWorker::keepLoading(float, void *worker) { return !static_cast<LlamaWorker *>(worker)->m_aborted.load(); }

Result<QString> LlamaWorker::generate(const LlamaGeneration &generation)
{
    if (!m_model || !m_context)
        return CorrectionError::backendUnavailable(QStringLiteral("llama context 未初始化")).toError();
    if (generation.cancel->load() || m_aborted.load())
        return cancelled();

    chooseThreads();
    const int contextLength = int(llama_n_ctx(m_context.get()));
    const bool classify = generation.kind == LlamaGeneration::Kind::classify;
    const std::vector<llama_token> tokens = m_tokenizer->tokenize(generation.prompt);
    if (tokens.empty())
        return inferenceFailed("Tokenize 失败");
    // A prompt that leaves no room for an answer cannot be corrected: say so rather than fail to tokenise.
    const int capacity = classify ? kClassifyPromptCapacity : contextLength - 1;
    if (int(tokens.size()) > capacity)
        return CorrectionError::inferenceFailed(kTextTooLong).toError();

    m_activeCancel = generation.cancel.get();
    struct ClearActive {
        std::atomic<std::atomic<bool> *> &active;
        ~ClearActive() { active = nullptr; }
    } clearActive{m_activeCancel};

    if (Result<void> decoded = decodePrompt(tokens, *generation.cancel); !decoded)
        return decoded.error();

    const int left = contextLength - int(tokens.size());
    int budget = kCorrectionBudget;
    if (classify)
        budget = kClassifyBudget;
    else if (generation.kind == LlamaGeneration::Kind::streaming && generation.mode == SessionMode::translate)
        budget = translationBudget(generation.inputCharacters);
    budget = std::min(budget, left);

    const LlamaSamplerPtr sampler = makeSampler(generation);
    return run(generation, sampler.get(), budget);
}

// Only what follows the part of the prompt the context already holds (the kept state of the
// previous prompt), in batches of at most the context's batch size: llama refuses (and asserts on)
// a larger one. The context then holds exactly `tokens`, from position 0, as a fresh context
// decoding them would; whatever an earlier generation added after its prompt is dropped.
Result<void> LlamaWorker::decodePrompt(const std::vector<llama_token> &tokens, const std::atomic<bool> &cancel)
{
    llama_memory_t memory = llama_get_memory(m_context.get());
    size_t kept = std::mismatch(m_kept.begin(), m_kept.end(), tokens.begin(), tokens.end()).first - m_kept.begin();
    // The last prompt token is always decoded: its logits start the answer.
    kept = std::min(kept, tokens.size() - 1);
    if (!llama_memory_seq_rm(memory, 0, llama_pos(kept), -1)) {
        llama_memory_clear(memory, true);
        kept = 0;
    }
    m_kept.resize(kept);
    m_lastKeptTokens = int(kept);

    const size_t batch = llama_n_batch(m_context.get());
    for (size_t at = kept; at < tokens.size(); at += batch) {
        if (cancel.load())
            return cancelled();  // the cache holds what m_kept says: keep it
        const int32_t count = int32_t(std::min(batch, tokens.size() - at));
        const int32_t status =
            llama_decode(m_context.get(), llama_batch_get_one(const_cast<llama_token *>(tokens.data() + at), count));
        if (status == kDecodeAborted) {
            keepDecodedEntries(tokens);
            return cancelled();
        }
        if (status != 0) {
            // A batch cut off halfway may have left some of its entries: keep nothing of it.
            llama_memory_clear(memory, true);
            m_kept.clear();
            if (cancel.load())
                return cancelled();
            return decodeFailed(status, "llama_decode 失败");
        }
        m_kept.insert(m_kept.end(), tokens.begin() + qsizetype(at), tokens.begin() + qsizetype(at) + count);
    }
    return {};
}

// After a cancel inside llama_decode: llama has removed the entries of the micro-batch it cut off
// and kept those before it, all of them tokens of this prompt from position 0. Keeping them spares
// the next prompt the part it shares with this one (the fixed opening above all).
void LlamaWorker::keepDecodedEntries(const std::vector<llama_token> &tokens)
{
    llama_memory_t memory = llama_get_memory(m_context.get());
    const llama_pos last = llama_memory_seq_pos_max(memory, 0);
    const size_t held = std::min(size_t(std::max(last + 1, 0)), tokens.size());
    if (!llama_memory_seq_rm(memory, 0, llama_pos(held), -1)) {
        llama_memory_clear(memory, true);
        m_kept.clear();
        return;
    }
    m_kept.assign(tokens.begin(), tokens.begin() + qsizetype(held));
}

Result<void> LlamaWorker::prime(const PromptText &prompt)
{
    if (!m_model || !m_context)
        return CorrectionError::backendUnavailable(QStringLiteral("llama context 未初始化")).toError();
    const std::vector<llama_token> tokens = m_tokenizer->tokenize(prompt);
    if (tokens.empty() || int(tokens.size()) >= int(llama_n_ctx(m_context.get())))
        return {};
    chooseThreads();
    const std::atomic<bool> stop{m_aborted.load()};
    return decodePrompt(tokens, stop);
}

Result<QString> LlamaWorker::run(const LlamaGeneration &generation, llama_sampler *sampler, int budget)
{
    const llama_vocab *vocab = llama_model_get_vocab(m_model.get());
    const std::atomic<bool> &cancel = *generation.cancel;
    Utf8PieceDecoder decoder;
    const bool streaming = generation.kind == LlamaGeneration::Kind::streaming;
    const bool classify = generation.kind == LlamaGeneration::Kind::classify;
    StreamChunker chunker(generation.mode, generation.handOut);
    QString output;
    bool ended = false;  // on the end token or a stop marker, not on the budget

    for (int taken = 0; taken < budget; ++taken) {
        if (cancel.load()) {
            if (classify)
                break;
            return cancelled();  // pending text is dropped: a cancelled stream hands nothing more out
        }
        llama_token token = llama_sampler_sample(sampler, m_context.get(), -1);
        if (llama_vocab_is_eog(vocab, token)) {
            ended = true;
            break;
        }
        const QString text = decoder.decode(tokenPiece(vocab, token));
        bool stop = false;
        if (streaming) {
            stop = !text.isEmpty() && !chunker.add(text);
            if (chunker.looped())
                printLine(QStringLiteral("🦙 [LlamaCpp][Stream] ⚠️ 检测到循环输出，提前终止"));
        } else {
            output += text;
            if (!classify) {
                if (const std::optional<QString> cut = cutTrailingStopMarker(output)) {
                    output = *cut;
                    stop = true;
                }
            }
        }
        if (stop) {
            ended = true;
            break;
        }
        if (const int32_t status = llama_decode(m_context.get(), llama_batch_get_one(&token, 1)); status != 0) {
            if (classify)
                break;
            return cancel.load() ? cancelled() : decodeFailed(status, "解码后续 token 失败");
        }
    }

    if (streaming) {
        const QString rest = decoder.flush();
        if (!rest.isEmpty() && !chunker.looped())
            chunker.add(rest);
        const QString final = chunker.finish();
        printLine(QStringLiteral("🦙 [LlamaCpp][Stream] 流式完成，输出 %1 字符").arg(graphemeCount(final)));
        return final.trimmed();
    }
    output += decoder.flush();
    if (classify)
        return output.trimmed();
    printLine(
        QStringLiteral("🦙 [LlamaCpp] 解码完成，原始输出长度: %1 字符").arg(graphemeCount(output)));
    // Cut off by the context or the token budget: the rest of the text is missing, and handing the
    // front part on as the correction would lose what the user said.
    if (!ended)
        return CorrectionError::inferenceFailed(kAnswerCutShort).toError();
    return output.trimmed();
}

}  // namespace parlendo
