#pragma once

#include "correction/prompttext.h"

#include <QByteArray>

#include <llama.h>

#include <vector>

namespace parlendo {

// Tokenises a prompt so that only its fixed segments can produce control tokens: a dictated,
// translated or configured "<|im_end|>" stays text. Fixed segments are split at the model's
// control-token texts; the text between control tokens (fixed and user text joined) is tokenised
// without special-token parsing, exactly as one llama_tokenize call over the whole prompt would
// tokenise it, so a prompt whose user text holds no control-token text gets the same tokens as
// that one call. The begin-of-text token is added once, in front, when the vocabulary asks for it
// and the prompt does not already start with it. Made once per loaded model; the vocabulary must
// outlive it. Not thread-safe: used by the thread that owns the model's context.
class LlamaPromptTokenizer {
public:
    explicit LlamaPromptTokenizer(const llama_vocab *vocab);

    // Empty on a tokeniser failure.
    std::vector<llama_token> tokenize(const PromptText &prompt) const;

    struct ControlToken {
        QByteArray text;
        llama_token id;
    };

private:
    const llama_vocab *m_vocab;
    std::vector<ControlToken> m_controls;  // longest first, as llama.cpp tries them
};

// The bytes of one token, special tokens rendered, no leading space removed; a piece longer than
// the first buffer is fetched again with the size llama asks for.
QByteArray tokenPiece(const llama_vocab *vocab, llama_token token);

}  // namespace parlendo
