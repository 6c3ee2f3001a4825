/*
 * Turns a prompt of fixed and user segments into token ids for llama.cpp, and single ids back into
 * bytes. The constructor collects the vocabulary's control-token texts once. For each prompt,
 * tokenize() turns segments into fragments, cuts the fixed ones at those texts, then walks the
 * result, joining neighbouring text into runs and placing control ids between them. The split
 * alone creates control ids, since the runs are tokenised with special parsing off.
 */
#include "correction/llamaprompttokenizer.h"

#include <algorithm>
#include <variant>

namespace parlendo {

namespace {

using ControlToken = LlamaPromptTokenizer::ControlToken;

// The texts a special-token-parsing tokeniser would turn into single tokens, longest first, as
// llama.cpp tries them.
std::vector<ControlToken> controlTokens(const llama_vocab *vocab)
{
    std::vector<ControlToken> tokens;
    const int32_t count = llama_vocab_n_tokens(vocab);
    for (llama_token id = 0; id < count; ++id) {
        if (llama_vocab_get_attr(vocab, id) & (LLAMA_TOKEN_ATTR_CONTROL | LLAMA_TOKEN_ATTR_UNKNOWN)) {
            const char *text = llama_vocab_get_text(vocab, id);
            if (text && *text)
                tokens.push_back({QByteArray(text), id});
        }
    }
    // Equal lengths keep their id order, so the lower id wins when two tokens share a text.
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const ControlToken &a, const ControlToken &b) { return a.text.size() > b.text.size(); });
    return tokens;
}

// A run of text (fixed or user) or a control token found in fixed text.
struct Fragment {
    std::variant<QByteArray, llama_token> value;
    bool fixed = false;
};

// Splits the fixed text fragments at every occurrence of each control-token text.
std::vector<Fragment> splitAtControlTokens(std::vector<Fragment> fragments, const std::vector<ControlToken> &controls)
{
    // Each pass works on the output of the one before. A longer text is cut out first, so a
    // shorter one contained in it can no longer match there.
    for (const ControlToken &control : controls) {
        std::vector<Fragment> next;
        for (Fragment &fragment : fragments) {
            const auto *text = std::get_if<QByteArray>(&fragment.value);
            if (!text || !fragment.fixed) {
                next.push_back(std::move(fragment));
                continue;
            }
            qsizetype from = 0;
            // With control text "<s>", the fixed text "<s>hi<s>" matches at 0 and 5 and gives
            // token, "hi", token. Then from is 8, the full size, so no empty tail is added.
            for (qsizetype at = text->indexOf(control.text); at >= 0; at = text->indexOf(control.text, from)) {
                if (at > from)
                    next.push_back({text->mid(from, at - from), true});
                next.push_back({control.id, true});
                from = at + control.text.size();
            }
            if (from < text->size())
                next.push_back({text->mid(from), true});
        }
        fragments = std::move(next);
    }
    return fragments;
}

bool appendTokens(const llama_vocab *vocab, const QByteArray &text, std::vector<llama_token> &out)
{
    // A first guess at the size. When it is too small, llama_tokenize returns the needed count
    // negated, and the second call gets exactly that much room.
    std::vector<llama_token> tokens(size_t(text.size()) + 4);
    int32_t n = llama_tokenize(vocab, text.constData(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()),
                               false, false);
    if (n < 0) {
        tokens.resize(size_t(-n));
        n = llama_tokenize(vocab, text.constData(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()), false,
                           false);
    }
    if (n < 0)
        return false;
    out.insert(out.end(), tokens.begin(), tokens.begin() + n);
    return true;
}

}  // namespace

LlamaPromptTokenizer::LlamaPromptTokenizer(const llama_vocab *vocab) : m_vocab(vocab), m_controls(controlTokens(vocab))
{}

std::vector<llama_token> LlamaPromptTokenizer::tokenize(const PromptText &prompt) const
{
    const llama_vocab *vocab = m_vocab;

    std::vector<Fragment> fragments;
    for (const PromptSegment &segment : prompt.segments())
        fragments.push_back({segment.text.toUtf8(), segment.kind == PromptSegment::Kind::fixed});
    fragments = splitAtControlTokens(std::move(fragments), m_controls);

    std::vector<llama_token> tokens;
    // Adjacent text is gathered before tokenising because a token may span the border between two
    // segments; tokenising them apart could give different ids.
    QByteArray run;
    auto flushRun = [&] {
        const bool ok = run.isEmpty() || appendTokens(vocab, run, tokens);
        run.clear();
        return ok;
    };
    for (const Fragment &fragment : fragments) {
        if (const auto *text = std::get_if<QByteArray>(&fragment.value)) {
            run += *text;
            continue;
        }
        if (!flushRun())
            return {};
        tokens.push_back(std::get<llama_token>(fragment.value));
    }
    if (!flushRun())
        return {};

    const llama_token bos = llama_vocab_bos(vocab);
    if (llama_vocab_get_add_bos(vocab) && bos != LLAMA_TOKEN_NULL && (tokens.empty() || tokens.front() != bos))
        tokens.insert(tokens.begin(), bos);
    return tokens;
}

QByteArray tokenPiece(const llama_vocab *vocab, llama_token token)
{
    QByteArray piece(32, '\0');
    int32_t n = llama_token_to_piece(vocab, token, piece.data(), int32_t(piece.size()), 0, true);
    if (n < 0) {
        piece.resize(-n);
        n = llama_token_to_piece(vocab, token, piece.data(), int32_t(piece.size()), 0, true);
    }
    // Drops the unused zero padding; a second failure leaves an empty piece.
    piece.resize(std::max(n, 0));
    return piece;
}

}  // namespace parlendo
