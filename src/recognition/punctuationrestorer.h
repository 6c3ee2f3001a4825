#pragma once

#include "core/result.h"

#include <QString>

#include <functional>

namespace parlendo {

// What the final-text pipeline needs of the punctuation model: restores punctuation in a finished
// text. Answers come later on the GUI thread, never from inside the call. GUI thread only.
class PunctuationRestorer {
public:
    virtual ~PunctuationRestorer() = default;

    // Whether the model file is on disk.
    virtual bool isModelPresent() const = 0;
    // Makes the model ready; the error's message says why it could not.
    virtual void load(std::function<void(Result<void>)> done) = 0;
    // Never fails: when it cannot punctuate, the answer is the text as given.
    virtual void addPunctuation(const QString &text, std::function<void(QString)> done) = 0;
};

}  // namespace parlendo
