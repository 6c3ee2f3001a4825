// correction_bench: the overhead of the llama back end (worker thread, segment-aware tokenising,
// chunked prompt decode, piece decoding) over a bare greedy loop, on a 0.5B-sized Q8_0 model
// whose greedy output is a known text. Prints the time ratio (target <= 1.05) and the prompt and
// generation speeds of the bare loop.
#include "core/log.h"
#include "correction/correctionmodelstorage.h"
#include "correction/llamacorrectionbackend.h"
#include "correction/llamahandles.h"
#include "correction/llamaprompttokenizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace parlendo;

namespace {

const QString kModelId = QStringLiteral("bench-0.5b");
const QString kText = QStringLiteral("The quick brown fox jumps over one lazy dog while seven small birds sing "
                                     "their morning songs above green fields near an old river bank today.");
constexpr int kRuns = 3;

CorrectionRequest benchRequest()
{
    CorrectionRequest request;
    request.text = QStringLiteral("the quick brown fox jumps over the lazy dog");
    request.languageCode = QStringLiteral("en");
    return request;
}

double backendSeconds(LlamaCorrectionBackend &backend, QString *output)
{
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    backend.correct(benchRequest(), [&](Result<QString> result) {
        *output = result.ok() ? result.value() : result.error().logText();
        loop.quit();
    });
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

struct BareRun {
    double seconds = 0;
    double promptSeconds = 0;
    int promptTokens = 0;
    int generated = 0;
};

// The same settings, prompt and budget as the back end, with nothing around them.
BareRun bareLoop(llama_model *model, llama_context *context)
{
    BareRun run;
    QElapsedTimer timer;
    timer.start();
    const llama_vocab *vocab = llama_model_get_vocab(model);
    llama_memory_clear(llama_get_memory(context), true);
    const PromptText prompt = LlamaCorrectionBackend::correctionPrompt(kModelId, benchRequest(), {});
    std::vector<llama_token> tokens = LlamaPromptTokenizer(vocab).tokenize(prompt);
    run.promptTokens = int(tokens.size());
    const size_t batch = llama_n_batch(context);
    for (size_t at = 0; at < tokens.size(); at += batch)
        llama_decode(context, llama_batch_get_one(tokens.data() + at, int32_t(std::min(batch, tokens.size() - at))));
    run.promptSeconds = timer.nsecsElapsed() / 1e9;
    const LlamaSamplerPtr sampler(llama_sampler_init_greedy());
    const int budget = std::min(int(llama_n_ctx(context)) - run.promptTokens, 512);
    std::string text;
    for (; run.generated < budget; ++run.generated) {
        llama_token token = llama_sampler_sample(sampler.get(), context, -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        char piece[64];
        const int n = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, true);
        text.append(piece, size_t(std::max(n, 0)));
        llama_decode(context, llama_batch_get_one(&token, 1));
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    setPrintSink([](const QString &) {});

    std::printf("writing the 0.5b Q8_0 model...\n");
    QProcess generator;
    generator.start(QStringLiteral(PARLENDO_GEN_TINY_LLAMA),
                    {ggufModelPath(kModelId), QStringLiteral("--fixed-text"), kText, QStringLiteral("--size"),
                     QStringLiteral("0.5b"), QStringLiteral("--q8_0")});
    if (!generator.waitForFinished(10 * 60 * 1000) || generator.exitCode() != 0) {
        std::fprintf(stderr, "generator failed: %s\n", generator.readAllStandardError().constData());
        return 1;
    }

    LlamaCorrectionBackend backend(kModelId, [] { return PromptSettings{}; });
    QString output;
    backendSeconds(backend, &output);  // loads the model and warms the caches
    double ours = 0;
    for (int i = 0; i < kRuns; ++i)
        ours += backendSeconds(backend, &output);
    backend.unloadModel();

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 99;
    const LlamaModelPtr model(
        llama_model_load_from_file(ggufModelPath(kModelId).toLocal8Bit().constData(), modelParams));
    llama_context_params contextParams = llama_context_default_params();
    const int threads = QThread::idealThreadCount() >= 8 ? QThread::idealThreadCount() / 2 : 4;
    contextParams.n_ctx = 1024;
    contextParams.n_batch = 512;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    contextParams.type_k = GGML_TYPE_Q8_0;
    contextParams.type_v = GGML_TYPE_Q8_0;
    contextParams.flash_attn_type = LLAMA_FLASH_ATTN_TYPE_ENABLED;
    const LlamaContextPtr context(llama_init_from_model(model.get(), contextParams));
    if (!model || !context) {
        std::fprintf(stderr, "bare llama could not load the model\n");
        return 1;
    }
    bareLoop(model.get(), context.get());
    BareRun total;
    for (int i = 0; i < kRuns; ++i) {
        const BareRun run = bareLoop(model.get(), context.get());
        total.seconds += run.seconds;
        total.promptSeconds += run.promptSeconds;
        total.promptTokens = run.promptTokens;
        total.generated = run.generated;
    }

    std::printf("output: %s\n", qPrintable(output));
    std::printf("back end %.3f s, bare loop %.3f s per correction: ratio %.3f (target <= 1.05)\n", ours / kRuns,
                total.seconds / kRuns, ours / total.seconds);
    std::printf("prompt %d tokens at %.1f tokens/s, generation %d tokens at %.1f tokens/s\n", total.promptTokens,
                total.promptTokens * kRuns / total.promptSeconds, total.generated,
                total.generated * kRuns / (total.seconds - total.promptSeconds));
    return 0;
}
