// llama and whisper called for real on tiny generated models, both in one process on one ggml.
#include "tinymodels.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <llama.h>
#include <whisper.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlendo::test {
namespace {

// The deleters hand each C handle back to the library that made it. unique_ptr does not call them
// for null, so a failed load needs no special case.
struct LlamaModelFree {
    void operator()(llama_model *m) const { llama_model_free(m); }
};
struct LlamaContextFree {
    void operator()(llama_context *c) const { llama_free(c); }
};
struct LlamaSamplerFree {
    void operator()(llama_sampler *s) const { llama_sampler_free(s); }
};
struct WhisperFree {
    void operator()(whisper_context *c) const { whisper_free(c); }
};
using LlamaModelPtr = std::unique_ptr<llama_model, LlamaModelFree>;
using LlamaContextPtr = std::unique_ptr<llama_context, LlamaContextFree>;
using LlamaSamplerPtr = std::unique_ptr<llama_sampler, LlamaSamplerFree>;
using WhisperPtr = std::unique_ptr<whisper_context, WhisperFree>;

// Loading chatter would bury a failure's message; warnings and errors still show.
void printWarnings(ggml_log_level level, const char *text, void *)
{
    // Info and debug messages from both libraries are dropped here.
    if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

// Ends with an opened assistant turn, so the next tokens the model produces are its answer.
const char *const kChatmlPrompt = "<|im_start|>user\nSay something.<|im_end|>\n<|im_start|>assistant\n";

// Filled through a pointer, because gtest's ASSERT macros can only be used in functions that
// return void. The tokens leave out the end token.
struct Generation {
    std::vector<llama_token> tokens;
    std::string text;
    // Stays false when the token limit is reached first.
    bool endedOnEndToken = false;
};

// Greedy decoding from a fresh context, as the correction back end runs it.
void generate(const QString &modelPath, const std::string &prompt, int maxTokens, Generation *out)
{
    llama_model_params modelParams = llama_model_default_params();
    // Keeps all layers on the CPU, so the test does not depend on a graphics device.
    modelParams.n_gpu_layers = 0;
    LlamaModelPtr model(llama_model_load_from_file(modelPath.toLocal8Bit().constData(), modelParams));
    ASSERT_TRUE(model) << "llama could not load " << modelPath.toStdString();

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = 0;  // the model's own
    // The most tokens one llama_decode call may take. The whole prompt is decoded in a single
    // call, so it has to fit in 256.
    contextParams.n_batch = 256;
    contextParams.n_threads = 2;
    contextParams.n_threads_batch = 2;
    // Declared after the model and so destroyed before it, as the context uses the model until it
    // is freed.
    LlamaContextPtr context(llama_init_from_model(model.get(), contextParams));
    ASSERT_TRUE(context);

    const llama_vocab *vocab = llama_model_get_vocab(model.get());
    // Text gives at most about one token per byte; the 8 spare places are for tokens the
    // vocabulary adds, such as a start token. If the room were too small, llama_tokenize would
    // return a negative number and the check on n would fail.
    std::vector<llama_token> promptTokens(prompt.size() + 8);
    // The first true lets the vocabulary add its own special tokens, the second reads markers such
    // as <|im_start|> as control tokens and not as plain letters.
    const int32_t n = llama_tokenize(vocab, prompt.data(), int32_t(prompt.size()), promptTokens.data(),
                                     int32_t(promptTokens.size()), true, true);
    ASSERT_GT(n, 0);
    promptTokens.resize(size_t(n));
    // The batch only points at promptTokens, so the vector must stay alive and unmoved during the
    // call.
    ASSERT_EQ(llama_decode(context.get(), llama_batch_get_one(promptTokens.data(), n)), 0);

    LlamaSamplerPtr sampler(llama_sampler_init_greedy());
    for (int i = 0; i < maxTokens; ++i) {
        // Index -1 means the output of the last decoded token. The prompt has to be decoded before
        // the first round, and each new token before the next.
        llama_token token = llama_sampler_sample(sampler.get(), context.get(), -1);
        // Checked before the token is stored, so the end marker gets into neither the tokens nor
        // the text.
        if (llama_vocab_is_eog(vocab, token)) {
            out->endedOnEndToken = true;
            return;
        }
        out->tokens.push_back(token);
        char piece[64];
        // The piece is not null-terminated, so the returned length is needed to append it. A
        // negative length would mean that 64 bytes were too few.
        const int32_t length = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);
        ASSERT_GE(length, 0);
        out->text.append(piece, size_t(length));
        // Feeds the chosen token back, which gives the next round its output to sample from.
        ASSERT_EQ(llama_decode(context.get(), llama_batch_get_one(&token, 1)), 0);
    }
}

struct Transcription {
    // whisper_full returns 0 on success, so -1 shows that it was never reached.
    int status = -1;
    std::vector<std::string> segments;
};

// One second of a 440 Hz tone at 16 kHz: the fixed model ignores what it hears.
std::vector<float> oneSecondOfAudio()
{
    // The sample rate is also the number of samples in one second. At 440 Hz one wave takes about
    // 36 of the 16000 samples.
    std::vector<float> samples(WHISPER_SAMPLE_RATE);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / WHISPER_SAMPLE_RATE);
    return samples;
}

void transcribe(const QString &modelPath, const char *language, Transcription *out)
{
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    WhisperPtr context(whisper_init_from_file_with_params(modelPath.toLocal8Bit().constData(), contextParams));
    ASSERT_TRUE(context) << "whisper could not load " << modelPath.toStdString();

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 2;
    // Only the pointer is kept in params, so the text must live until whisper_full returns; the
    // tests pass literals.
    params.language = language;
    // The four print switches keep whisper from writing progress and results to the output by
    // itself.
    params.print_progress = false;
    params.print_realtime = false;
    params.print_special = false;
    params.print_timestamps = false;
    const std::vector<float> audio = oneSecondOfAudio();
    out->status = whisper_full(context.get(), params, audio.data(), int(audio.size()));
    // Each text is copied into a std::string, because the original belongs to the context, which
    // is freed on return.
    for (int i = 0; i < whisper_full_n_segments(context.get()); ++i)
        out->segments.emplace_back(whisper_full_get_segment_text(context.get(), i));
}

// Log callbacks and back end are set up once for the whole suite, while each test gets its own
// fixture object and with it an empty model directory.
class GgmlSmokeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the back end starts, so that its start-up messages are filtered as well.
        llama_log_set(printWarnings, nullptr);
        whisper_log_set(printWarnings, nullptr);
        llama_backend_init();
    }
    static void TearDownTestSuite() { llama_backend_free(); }

    QString llamaModel(const TinyLlamaOptions &options)
    {
        const Result<QString> path = generateTinyLlama(m_dir.path(), options);
        // Records the reason but does not stop the test. The caller gets an empty path and has to
        // check it before loading. error() is only asked when there is one.
        EXPECT_TRUE(path.ok()) << (path.ok() ? "" : path.error().logText().toStdString());
        return path.valueOr({});
    }

    QString whisperModel(const TinyWhisperOptions &options)
    {
        const Result<QString> path = generateTinyWhisper(m_dir.path(), options);
        EXPECT_TRUE(path.ok()) << (path.ok() ? "" : path.error().logText().toStdString());
        return path.valueOr({});
    }

    QTemporaryDir m_dir;
};

TEST_F(GgmlSmokeTest, LlamaGeneratesTheFixedTextThenItsEndTokenForEachChatTemplate)
{
    // The prompts follow each template's own markers and stop where the model's turn begins.
    struct Case {
        const char *chatTemplate;
        const char *endToken;
        const char *prompt;
    };
    const Case cases[] = {
        {"chatml", "<|im_end|>", kChatmlPrompt},
        {"llama3", "<|eot_id|>",
         "<|begin_of_text|><|start_header_id|>user<|end_header_id|>\n\nSay something.<|eot_id|>"
         "<|start_header_id|>assistant<|end_header_id|>\n\n"},
        {"gemma", "<end_of_turn>", "<start_of_turn>user\nSay something.<end_of_turn>\n<start_of_turn>model\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chatTemplate);
        TinyLlamaOptions options;
        options.fixedText = QStringLiteral("Hello world.");
        options.chatTemplate = QString::fromLatin1(c.chatTemplate);
        options.endToken = QString::fromLatin1(c.endToken);
        // Named after the template, for example "chatml.gguf", so the cases do not share a file.
        options.fileName = options.chatTemplate + QStringLiteral(".gguf");
        const QString path = llamaModel(options);
        ASSERT_FALSE(path.isEmpty());

        Generation generation;
        // A fatal failure inside generate would only leave generate; this wrapper ends the test as
        // well. The fixed text has 12 bytes, so 32 tokens leave room for the end token.
        ASSERT_NO_FATAL_FAILURE(generate(path, c.prompt, 32, &generation));
        EXPECT_EQ(generation.text, "Hello world.");
        EXPECT_TRUE(generation.endedOnEndToken);
    }
}

TEST_F(GgmlSmokeTest, LlamaGreedyGenerationIsDeterministic)
{
    struct Case {
        const char *name;
        // Empty for the model with random weights, whose text is not known beforehand and is only
        // compared between runs.
        std::optional<QString> fixedText;
    };
    const Case cases[] = {{"fixed", QStringLiteral("Hello world.")}, {"random weights", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TinyLlamaOptions options;
        options.fixedText = c.fixedText;
        options.fileName = QString::fromLatin1(c.name) + QStringLiteral(".gguf");
        const QString path = llamaModel(options);
        ASSERT_FALSE(path.isEmpty());

        Generation first;
        Generation second;
        // Each call loads the model anew, so the second run cannot inherit state from the first
        // one's context.
        ASSERT_NO_FATAL_FAILURE(generate(path, kChatmlPrompt, 16, &first));
        ASSERT_NO_FATAL_FAILURE(generate(path, kChatmlPrompt, 16, &second));
        // Two empty runs would be equal too, so this keeps the comparison from passing without any
        // output.
        EXPECT_FALSE(first.tokens.empty());
        EXPECT_EQ(first.tokens, second.tokens);
    }
}

TEST_F(GgmlSmokeTest, WhisperTranscribesOneSecondIntoTheFixedText)
{
    struct Case {
        const char *name;
        bool multilingual;
        const char *language;
    };
    // With "auto", whisper first detects the language, a step the English-only case does not take.
    const Case cases[] = {{"english-only", false, "en"}, {"multilingual, detected language", true, "auto"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TinyWhisperOptions options;
        options.fixedText = QStringLiteral(" hello world");
        options.multilingual = c.multilingual;
        const QString path = whisperModel(options);
        ASSERT_FALSE(path.isEmpty());

        Transcription transcription;
        ASSERT_NO_FATAL_FAILURE(transcribe(path, c.language, &transcription));
        EXPECT_EQ(transcription.status, 0);
        // Compares the whole list, so the text must arrive as exactly one segment, leading space
        // included.
        EXPECT_EQ(transcription.segments, std::vector<std::string>{" hello world"});
    }
}

TEST_F(GgmlSmokeTest, WhisperAndLlamaRunInOneProcess)
{
    TinyWhisperOptions whisperOptions;
    whisperOptions.fixedText = QStringLiteral(" hello world");
    TinyLlamaOptions llamaOptions;
    llamaOptions.fixedText = QStringLiteral("Hello world.");
    const QString whisperPath = whisperModel(whisperOptions);
    const QString llamaPath = llamaModel(llamaOptions);
    ASSERT_FALSE(whisperPath.isEmpty());
    ASSERT_FALSE(llamaPath.isEmpty());

    // The two run one after the other. transcribe frees its context on return, while the back end
    // started for the suite stays up for llama.
    Transcription transcription;
    ASSERT_NO_FATAL_FAILURE(transcribe(whisperPath, "en", &transcription));
    Generation generation;
    ASSERT_NO_FATAL_FAILURE(generate(llamaPath, kChatmlPrompt, 32, &generation));
    EXPECT_EQ(transcription.segments, std::vector<std::string>{" hello world"});
    EXPECT_EQ(generation.text, "Hello world.");
}

}  // namespace
}  // namespace parlendo::test
