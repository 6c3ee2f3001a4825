#pragma once

#include "core/result.h"

namespace parlendo {

// The desktop's own streaming speech recogniser (the "apple" provider). Where the system offers
// none, startClassic() fails and hasAnalyzer() is false. GUI thread only.
class SystemSpeechRecognizer {
public:
    virtual ~SystemSpeechRecognizer() = default;

    // Whether the newer analyzer is available; it reports its own failures instead of failing.
    virtual bool hasAnalyzer() const = 0;
    virtual void startAnalyzer() = 0;
    virtual Result<void> startClassic() = 0;
    // Tells a running request that no more audio will come.
    virtual void endAudio() = 0;
    // Drops the running request and task; the recogniser itself is kept.
    virtual void cleanup() = 0;
};

}  // namespace parlendo
