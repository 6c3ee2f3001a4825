#pragma once

#include "correction/correctionprompts.h"
#include "correction/textcorrectionservice.h"

namespace parlendo {

class ASRSettings;
class MachineInfo;
class MLXRuntime;

// The prompt settings as the user has them now.
PromptSettings promptSettings(const ASRSettings &settings);

// The service's factory: a llama back end for llama.cpp, an MLX back end for Apple MLX, none for
// disabled. Each back end reads the prompt settings from `settings` before every generation. The
// references must outlive every back end made.
TextCorrectionService::BackendFactory correctionBackendFactory(const ASRSettings &settings, MLXRuntime &runtime,
                                                               const MachineInfo &machine);

}  // namespace parlendo
