#pragma once

namespace parlendo {

class ASRSettings;

// A speech recogniser's warm-up, as the model warm-up reaches it: starts loading the engine's
// model in the background and returns at once. The engine checks for its own files and logs its
// own failure line; an engine whose warm-up needs its model present (Qwen3-ASR) tests that here
// and does nothing without it. GUI thread.
class RecognizerWarmup {
public:
    virtual ~RecognizerWarmup() = default;
    virtual void warmUp(const ASRSettings &settings) = 0;
};

}  // namespace parlendo
