#pragma once

#include <QString>
#include <QtGlobal>

namespace parlendo {

// Turns a recognised text into the committed text of its session: clean-up, punctuation,
// correction, the final-text callback and the insertion.
class FinalTextPipeline {
public:
    virtual ~FinalTextPipeline() = default;

    virtual void process(quint64 session, const QString &text) = 0;
    // A session's recording has started: what the clipboard holds now is what a paste of its
    // text puts back.
    virtual void saveClipboard() {}
};

}  // namespace parlendo
